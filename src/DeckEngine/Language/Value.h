#pragma once

#include "Json5/Json5Reader.h"

#include <cstddef>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace quorvane {

// Orders texts by the code points of their canonical decompositions: texts that are
// canonically equivalent are equal. ASCII texts compare by bytes without normalising.
int compareTexts(std::string_view a, std::string_view b);

// Orders object keys so that canonically equivalent keys are the same key.
struct CanonicalLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return compareTexts(a, b) < 0; }
};

// The error of reading a Value from JSON or writing one as JSON.
class ValueJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// JSON text whose lists and objects nest deeper than Value::maxJsonDepth.
class ValueNestingError : public ValueJsonError {
public:
    using ValueJsonError::ValueJsonError;
};

// Live data of the deck engine: null, a flag, a number (always a double), a text, a list or
// an object. Copies are independent values; lists and objects share their storage until one
// copy is changed, so copying is cheap. Nesting may be arbitrarily deep: copying, comparing,
// destroying and writing never recurse.
class Value {
public:
    enum class Kind { null, boolean, number, string, array, object };
    using Array = std::vector<Value>;
    using Object = std::map<std::string, Value, CanonicalLess>;
    // What the argument of a "focus" action asks for: a workspace's id, and whether its agent
    // rather than the workspace is to come to the front.
    struct FocusArgument {
        std::string id;
        bool agent = false;
        bool operator==(const FocusArgument&) const = default;
    };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool flag) : storage_(flag) {}
    template <class T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) Value(T number)
        : storage_(static_cast<double>(number)) {}
    Value(std::string text) : storage_(std::move(text)) {}
    Value(std::string_view text) : storage_(std::string(text)) {}
    Value(const char* text) : storage_(std::string(text)) {}
    Value(Array elements);
    Value(Object members);

    Value(const Value&) = default;
    Value(Value&& other) noexcept;
    Value& operator=(const Value&);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isNull() const { return kind() == Kind::null; }

    // The payload when the value is of that case, else none (or nullptr).
    std::optional<bool> boolean() const;
    std::optional<double> number() const;
    const std::string* string() const { return std::get_if<std::string>(&storage_); }
    const Array* array() const;
    const Object* object() const;

    // The elements of a list; nullptr for every other case.
    const Array* elements() const { return array(); }

    // Writable storage (copied first when shared). The value must be of that case.
    Array& mutableArray();
    Object& mutableObject();
    // Sets an object's member, replacing a canonically equal key; does nothing on other cases.
    void setMember(std::string key, Value value);

    // The display text: flags "true"/"false", numbers by numberText, texts unchanged, and the
    // empty text for lists, objects and null.
    std::string text() const;

    // One step along a path: an object's member; on a list "count", "last" or a position.
    // Null wherever nothing fits.
    Value member(std::string_view key) const;
    // The same step without copying: the value found, or nullptr. A list's "count" is not a
    // stored value, so it gives nullptr here; `member` computes it.
    const Value* find(std::string_view key) const;

    bool isTruthy() const;
    std::optional<FocusArgument> focusTarget() const;

    // Same case and equal payload: numbers by IEEE equality, texts by canonical equivalence,
    // objects regardless of member order.
    bool operator==(const Value& other) const;
    std::size_t hash() const;

    // JSON: numbers that are whole and below 1e15 in magnitude are written as integers.
    // Writing throws ValueJsonError when a number is NaN or infinite.
    static Value fromJson(const nlohmann::json& json);
    static Value fromJson(const nlohmann::ordered_json& json);
    // How deep the lists and objects of parsed JSON text may nest: the JSON5 reader's limit.
    static constexpr std::size_t maxJsonDepth = Json5Options{}.maxDepth;
    // Parses JSON text; throws ValueNestingError when its lists and objects nest deeper than
    // maxJsonDepth, and ValueJsonError when it is not JSON.
    static Value parseJson(std::string_view text);
    nlohmann::json toJson() const;
    // JSON text with object members in sorted key order and "/" unescaped; `pretty` puts one
    // member or element on a line, indented by two spaces.
    std::string jsonText(bool pretty = false) const;

    // The display text of a number: whole numbers below 1e15 in magnitude as plain integers,
    // others as the shortest text that reads back as the same double.
    static std::string numberText(double number);
    // A list position: an optional sign and ASCII digits only, fitting a 64-bit integer.
    static std::optional<long long> listPosition(std::string_view key);

private:
    using Storage = std::variant<std::monostate, bool, double, std::string, std::shared_ptr<Array>,
                                 std::shared_ptr<Object>>;
    bool ownsDeepStorage() const;
    void releaseIteratively() noexcept;

    Storage storage_;
};

} // namespace quorvane

template <> struct std::hash<quorvane::Value> {
    std::size_t operator()(const quorvane::Value& value) const { return value.hash(); }
};

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvane {

// Where a value or key starts in a JSON5 text: line and column counted from 1 (columns in
// Unicode scalars; a leading byte-order mark takes none), offset in bytes from the text's
// first byte.
struct Json5Position {
    std::size_t line = 1;
    std::size_t column = 1;
    std::size_t offset = 0;
    bool operator==(const Json5Position&) const = default;
};

struct Json5Member;
class Json5Value;

using Json5Array = std::vector<Json5Value>;
// An object's members in the order of the text; keys are unique.
using Json5Object = std::vector<Json5Member>;

// One value read from a JSON5 text, with the position of its first character.
class Json5Value {
public:
    // The order of the alternatives of `Storage`.
    enum class Kind { null, boolean, number, string, array, object };

    using Storage =
        std::variant<std::nullptr_t, bool, double, std::string, Json5Array, Json5Object>;

    Json5Value() = default;
    Json5Value(Storage storage, Json5Position position);

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    const Json5Position& position() const { return position_; }
    const Storage& storage() const { return storage_; }
    Storage& storage() { return storage_; }

    bool isNull() const { return kind() == Kind::null; }
    // Each accessor returns nullptr when the value is of another kind.
    const bool* ifBoolean() const { return std::get_if<bool>(&storage_); }
    const double* ifNumber() const { return std::get_if<double>(&storage_); }
    const std::string* ifString() const { return std::get_if<std::string>(&storage_); }
    const Json5Array* ifArray() const { return std::get_if<Json5Array>(&storage_); }
    const Json5Object* ifObject() const { return std::get_if<Json5Object>(&storage_); }

    // The member of an object with exactly this key; nullptr when absent or not an object.
    const Json5Member* member(std::string_view key) const;

    // Structural equality; positions are not compared.
    bool operator==(const Json5Value& other) const;

private:
    Storage storage_;
    Json5Position position_;
};

struct Json5Member {
    std::string key;
    Json5Position keyPosition;
    Json5Value value;

    // Key and value; positions are not compared.
    bool operator==(const Json5Member& other) const {
        return key == other.key && value == other.value;
    }
};

inline Json5Value::Json5Value(Storage storage, Json5Position position)
    : storage_(std::move(storage)), position_(position) {}

// The words for a kind in messages: "null", "true or false", "a number", "a text", "a list",
// "an object".
std::string_view kindWords(Json5Value::Kind kind);

} // namespace quorvane

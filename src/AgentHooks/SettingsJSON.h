#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvane {

// A JSON value of an agent's settings file, kept as written: members in their order (a key
// that occurs twice stays twice) and each number as its literal text. Read by its own strict
// reader (plain JSON only) and written back in one pretty form.
struct SettingsJSON {
    struct Member;
    using Object = std::vector<Member>;
    using Array = std::vector<SettingsJSON>;
    struct Number {
        std::string literal; // exactly as it stood in the file
        bool operator==(const Number&) const = default;
    };
    struct Null {
        bool operator==(const Null&) const = default;
    };

    // The reader's error and that of the installer's checks: one lower-case sentence; the
    // reader's end with " at byte <n>".
    class ParseError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    std::variant<Null, Object, Array, std::string, Number, bool> value; // null by default

    bool operator==(const SettingsJSON&) const;

    const Object* object() const { return std::get_if<Object>(&value); }
    Object* object() { return std::get_if<Object>(&value); }
    const Array* array() const { return std::get_if<Array>(&value); }
    const std::string* string() const { return std::get_if<std::string>(&value); }
    const bool* boolean() const { return std::get_if<bool>(&value); }

    // The value of the first member with this key; none for another key or a value that is not
    // an object.
    const SettingsJSON* member(std::string_view key) const;

    // On an object: replaces the first member with this key in its place (removes it when
    // `newValue` is none), or appends a member at the end. Other values stay unchanged.
    void setMember(std::string_view key, std::optional<SettingsJSON> newValue);
};

struct SettingsJSON::Member {
    std::string key;
    SettingsJSON value;
    bool operator==(const Member&) const = default;
};

// Reads a whole text; throws SettingsJSON::ParseError.
SettingsJSON parseSettingsJSON(std::string_view text);

// The pretty form: two more spaces per level, no line feed after the last character.
std::string writeSettingsJSON(const SettingsJSON& value, std::string_view indentation = "");

// The text as a JSON string literal, quotes included.
std::string escapeJSONString(std::string_view text);

} // namespace quorvane

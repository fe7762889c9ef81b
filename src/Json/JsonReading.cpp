#include "Json/JsonReading.h"

#include <cmath>
#include <limits>

namespace quorvane::decoding {

namespace {

std::string quoted(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

std::string typeName(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return "a flag";
    case nlohmann::json::value_t::string:
        return "a text";
    case nlohmann::json::value_t::array:
        return "a list";
    case nlohmann::json::value_t::object:
        return "an object";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        return "a number";
    default:
        return "another kind of value";
    }
}

[[noreturn]] void mismatch(const nlohmann::json& value, std::string_view key,
                           std::string_view expected) {
    throw DecodingError(DecodingError::Kind::typeMismatch,
                        "The value of " + quoted(key) + " should be " + std::string(expected) +
                            " but is " + typeName(value) + ".");
}

} // namespace

void expectObject(const nlohmann::json& value, std::string_view what) {
    if (!value.is_object()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, std::string(what) +
                                                                   " should be an object but is " +
                                                                   typeName(value) + ".");
    }
}

const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const nlohmann::json& required(const nlohmann::json& object, std::string_view key) {
    if (const auto* found = member(object, key)) {
        return *found;
    }
    throw DecodingError(DecodingError::Kind::missingKey,
                        "The member " + quoted(key) + " is missing.");
}

std::string string(const nlohmann::json& value, std::string_view key) {
    if (!value.is_string()) {
        mismatch(value, key, "a text");
    }
    return value.get<std::string>();
}

std::int64_t integer(const nlohmann::json& value, std::string_view key) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    auto outOfRange = [&](const std::string& shown) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, "The number " + shown + " of " +
                                                                    quoted(key) +
                                                                    " isn't a 64-bit integer.");
    };
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            outOfRange(value.dump());
        }
        return static_cast<std::int64_t>(n);
    }
    if (value.is_number_float()) {
        // A float is accepted only when it holds a whole number that fits (1.0, 1e2). An
        // integer just outside the range is read as a float that rounds to -2^63 or 2^63, so
        // both bounds are refused.
        double d = value.get<double>();
        if (std::trunc(d) != d || d <= -9223372036854775808.0 || d >= 9223372036854775808.0) {
            outOfRange(value.dump());
        }
        return static_cast<std::int64_t>(d);
    }
    mismatch(value, key, "an integer");
}

double number(const nlohmann::json& value, std::string_view key) {
    if (!value.is_number()) {
        mismatch(value, key, "a number");
    }
    return value.get<double>();
}

bool flag(const nlohmann::json& value, std::string_view key) {
    if (!value.is_boolean()) {
        mismatch(value, key, "a flag");
    }
    return value.get<bool>();
}

std::string requiredString(const nlohmann::json& object, std::string_view key) {
    return string(required(object, key), key);
}

std::int64_t requiredInteger(const nlohmann::json& object, std::string_view key) {
    return integer(required(object, key), key);
}

double requiredNumber(const nlohmann::json& object, std::string_view key) {
    return number(required(object, key), key);
}

bool requiredFlag(const nlohmann::json& object, std::string_view key) {
    return flag(required(object, key), key);
}

std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view key) {
    const auto* found = member(object, key);
    if (found == nullptr || found->is_null()) {
        return std::nullopt;
    }
    return string(*found, key);
}

std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, std::string_view key) {
    const auto* found = member(object, key);
    if (found == nullptr || found->is_null()) {
        return std::nullopt;
    }
    return integer(*found, key);
}

std::optional<bool> optionalFlag(const nlohmann::json& object, std::string_view key) {
    const auto* found = member(object, key);
    if (found == nullptr || found->is_null()) {
        return std::nullopt;
    }
    return flag(*found, key);
}

nlohmann::json parse(std::string_view text) {
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, "The text isn't valid JSON.");
    }
    return parsed;
}

} // namespace quorvane::decoding

#pragma once

#include "Json/DecodingError.h"
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::decoding {

// Member readers for decoders of JSON over nlohmann. A required member that is absent throws a
// missingKey DecodingError, one of the wrong type a typeMismatch one; an optional member that
// is absent or null gives none. Members that a reader does not ask for are ignored.

// Throws typeMismatch unless `value` is an object; `what` names it ("a key").
void expectObject(const nlohmann::json& value, std::string_view what);

// The member `key` of an object, or nullptr when it is absent.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key);

// The member `key`, throwing missingKey when it is absent.
const nlohmann::json& required(const nlohmann::json& object, std::string_view key);

std::string string(const nlohmann::json& value, std::string_view key);
std::int64_t integer(const nlohmann::json& value, std::string_view key);
double number(const nlohmann::json& value, std::string_view key);
bool flag(const nlohmann::json& value, std::string_view key);

std::string requiredString(const nlohmann::json& object, std::string_view key);
std::int64_t requiredInteger(const nlohmann::json& object, std::string_view key);
double requiredNumber(const nlohmann::json& object, std::string_view key);
bool requiredFlag(const nlohmann::json& object, std::string_view key);

std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view key);
std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, std::string_view key);
std::optional<bool> optionalFlag(const nlohmann::json& object, std::string_view key);

// Strict JSON (no comments, no JSON5); text that is not JSON throws dataCorrupted.
nlohmann::json parse(std::string_view text);

} // namespace quorvane::decoding

#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace quorvane::messageKey {

// The JSON member names of phone and computer messages.
inline constexpr const char* type = "type";
inline constexpr const char* code = "code";
inline constexpr const char* name = "name";
inline constexpr const char* token = "token";
inline constexpr const char* key = "key";
inline constexpr const char* deck = "deck";
inline constexpr const char* app = "app";
inline constexpr const char* version = "protocol";

} // namespace quorvane::messageKey

namespace quorvane::decoding {

// The "type" text of a message object.
std::string messageType(const nlohmann::json& object);

} // namespace quorvane::decoding

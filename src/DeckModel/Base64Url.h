#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// Base64 with "-" and "_" in place of "+" and "/", without "=" padding.
std::string base64UrlEncode(std::span<const std::uint8_t> bytes);

// The bytes of an unpadded base64url text in its one canonical form (unused low bits zero),
// or none.
std::optional<std::vector<std::uint8_t>> base64UrlDecode(std::string_view text);

// Standard base64 with padding, and its strict reader.
std::string base64Encode(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

} // namespace quorvane

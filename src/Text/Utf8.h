#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane::text {

// The bytes as UTF-8, each invalid sequence (maximal subpart) replaced by U+FFFD.
std::string repairUtf8(std::string_view bytes);

// The offset of the first byte that does not start a well-formed UTF-8 sequence, or npos.
std::size_t firstInvalidUtf8(std::string_view bytes);
// Whether the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

// Code points of UTF-8 text (invalid sequences read as U+FFFD), and back.
std::u32string toCodePoints(std::string_view text);
std::string fromCodePoints(std::u32string_view codePoints);
void appendCodePoint(std::string& text, char32_t codePoint);

} // namespace quorvane::text

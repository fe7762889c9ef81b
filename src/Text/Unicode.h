#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::text {

// Extended grapheme clusters ("characters") of UTF-8 text.
std::vector<std::string_view> graphemes(std::string_view text);
std::size_t graphemeCount(std::string_view text);
// Byte offsets at which graphemes start, followed by the text's size.
std::vector<std::size_t> graphemeBoundaries(std::string_view text);

// Unicode normalisation forms and comparison by canonical equivalence.
std::string nfc(std::string_view text);
std::string nfd(std::string_view text);
bool canonicallyEqual(std::string_view a, std::string_view b);
// Orders texts by the code points of their canonical decompositions.
int canonicalCompare(std::string_view a, std::string_view b);

// Character properties of one scalar.
bool isWhiteSpace(char32_t c);
bool isAlphabetic(char32_t c);
// Whether the scalar has any Numeric_Type other than None.
bool isNumeric(char32_t c);
bool isNewline(char32_t c);

// Case mapping (locale independent).
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// The text without White_Space characters (line breaks included) at both ends.
std::string_view trimmed(std::string_view text);

} // namespace quorvane::text

#pragma once

#include <cstddef>
#include <string_view>

// The characters that JSON5 reads between tokens, for the reader and for editors that keep a
// JSON5 text's own layout.
namespace quorvane::json5 {

// Tab, line tabulation, form feed, space, U+00A0, U+FEFF, every other space separator, and
// the line terminators.
bool isWhiteSpaceBeyondAscii(char32_t c);
inline bool isWhiteSpace(char32_t c) {
    if (c < 0x80) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    return isWhiteSpaceBeyondAscii(c);
}

// LF, CR, U+2028 and U+2029: they end a line comment and may follow a backslash in a string.
inline bool isLineTerminator(char32_t c) {
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

// The length in bytes of the line terminator that starts at `offset` of a UTF-8 text, or 0.
inline std::size_t lineTerminatorLength(std::string_view text, std::size_t offset) {
    char c = text[offset];
    if (c == '\n' || c == '\r') {
        return 1;
    }
    std::string_view next = text.substr(offset, 3);
    return next == "\xE2\x80\xA8" || next == "\xE2\x80\xA9" ? 3 : 0;
}

// The length in bytes of the white space character that starts at `offset` of a UTF-8 text,
// or 0 (also where no well-formed character starts there).
std::size_t whiteSpaceLength(std::string_view text, std::size_t offset);

} // namespace quorvane::json5

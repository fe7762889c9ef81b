/*
 * Sorts out the white space JSON5 allows beyond ASCII and measures one such character in UTF-8
 * text. whiteSpaceLength settles bytes below 0x80 with the inline test and decodes only the rest
 * through ICU.
 */
#include "Json5/Json5Syntax.h"

#include <cstdint>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quorvane::json5 {

bool isWhiteSpaceBeyondAscii(char32_t c) {
    return c == 0x00A0 || c == 0xFEFF || c == 0x2028 || c == 0x2029 ||
           u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

std::size_t whiteSpaceLength(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) {
        return 0;
    }
    auto first = static_cast<unsigned char>(text[offset]);
    if (first < 0x80) {
        return isWhiteSpace(first) ? 1 : 0;
    }
    std::string_view rest = text.substr(offset, U8_MAX_LENGTH);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(rest.data());
    std::int32_t length = 0;
    UChar32 c;
    // An ill-formed or cut-off sequence leaves c negative and yields 0; U+00A0, bytes C2 A0,
    // yields 2.
    U8_NEXT(bytes, length, static_cast<std::int32_t>(rest.size()), c);
    return c >= 0 && isWhiteSpaceBeyondAscii(static_cast<char32_t>(c))
               ? static_cast<std::size_t>(length)
               : 0;
}

} // namespace quorvane::json5

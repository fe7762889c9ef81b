/*
 * Checks, repairs and converts UTF-8. firstInvalidUtf8 is a strict decoder that reports where the
 * input goes wrong, while the lenient conversions go through forEachCodePoint, in which ICU reads
 * malformed sequences as U+FFFD. repairUtf8 uses both: only when the strict scan finds something
 * is the text decoded and encoded anew through appendCodePoint.
 */
#include "Text/Utf8.h"

#include <cstdint>
#include <unicode/utf8.h>

namespace quorvane::text {

namespace {
template <class Visit> void forEachCodePoint(std::string_view bytes, Visit visit) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    int32_t length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT_OR_FFFD(s, i, length, c);
        visit(static_cast<char32_t>(c));
    }
}
} // namespace

void appendCodePoint(std::string& text, char32_t codePoint) {
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, U8_MAX_LENGTH, static_cast<UChar32>(codePoint), error);
    if (error) {
        // Surrogates and values above U+10FFFF have no UTF-8 form, so U+FFFD is written in their
        // place.
        text += "\xEF\xBF\xBD";
        return;
    }
    text.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
}

std::size_t firstInvalidUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t chunk;
            __builtin_memcpy(&chunk, s + i, 8);
            // The mask holds the top bit of each byte: a non-zero result means that at least one
            // is not ASCII, and the code below then walks up to it byte by byte.
            if ((chunk & 0x8080808080808080ULL) != 0) {
                break;
            }
            i += 8;
        }
        if (i >= n) {
            break;
        }
        unsigned char b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        char32_t min;
        // 0xC0 and 0xC1 could only begin overlong forms of ASCII, and lead bytes above 0xF4 would
        // exceed U+10FFFF.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            min = 0x10000;
        } else {
            return i;
        }
        if (i + length > n) {
            return i;
        }
        // Keeps the lead byte's payload bits. For length 3 the mask is 0xFF >> 4 = 0x0F, so E2 82
        // AC starts as 0x2, becomes 0x82 and ends as 0x20AC.
        char32_t c = b & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                return i;
            }
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        // The minimum catches overlong forms: E0 80 80 decodes to 0, below 0x800.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

bool isValidUtf8(std::string_view bytes) {
    return firstInvalidUtf8(bytes) == std::string_view::npos;
}

std::string repairUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size() + 8);
    forEachCodePoint(bytes, [&](char32_t c) { appendCodePoint(out, c); });
    return out;
}

std::u32string toCodePoints(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c) { out.push_back(c); });
    return out;
}

std::string fromCodePoints(std::u32string_view codePoints) {
    std::string out;
    out.reserve(codePoints.size());
    for (char32_t c : codePoints) {
        appendCodePoint(out, c);
    }
    return out;
}

} // namespace quorvane::text

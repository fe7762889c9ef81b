#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quorvane {

// The "\u" escapes of JSON text, for the readers that take it apart byte by byte (the hook
// input's and the agents' settings files').
struct UnicodeEscape {
    // The UTF-16 code unit of the four hexadecimal digits (either case) at `at`, which then
    // steps past them; none, with `at` unchanged, when there are not four.
    static std::optional<char32_t> codeUnit(std::string_view text, std::size_t& at);

    static bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
    static bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

    // The scalar of a high and a low surrogate.
    static char32_t pair(char32_t high, char32_t low) {
        return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
    }
};

} // namespace quorvane

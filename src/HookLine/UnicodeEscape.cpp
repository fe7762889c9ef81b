#include "HookLine/UnicodeEscape.h"

namespace quorvane {

std::optional<char32_t> UnicodeEscape::codeUnit(std::string_view text, std::size_t& at) {
    if (at > text.size() || text.size() - at < 4) {
        return std::nullopt;
    }
    char32_t unit = 0;
    for (char c : text.substr(at, 4)) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        unit = unit * 16 + static_cast<char32_t>(digit);
    }
    at += 4;
    return unit;
}

} // namespace quorvane

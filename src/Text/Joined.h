#pragma once

#include <string>
#include <string_view>

namespace quorvane::text {

// The texts in order with `separator` between each two; empty for no texts.
template <class Texts> std::string joined(const Texts& texts, std::string_view separator) {
    std::string result;
    bool first = true;
    for (const auto& one : texts) {
        if (!first) {
            result += separator;
        }
        result += one;
        first = false;
    }
    return result;
}

} // namespace quorvane::text

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane {

// UTF-8 scalars without ICU, for the hook helper.
struct Utf8Scalars {
    // Decodes the scalar at `index` and steps past it; an invalid sequence gives U+FFFD for its
    // first byte.
    static char32_t next(std::string_view text, std::size_t& index);

    // Appends the scalar's bytes; a surrogate or a value above U+10FFFF is written as U+FFFD.
    static void append(std::string& text, char32_t scalar);
};

} // namespace quorvane

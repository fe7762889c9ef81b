#pragma once

#include "Json5/Json5Error.h"
#include "Json5/Json5Value.h"

#include <cstddef>
#include <string_view>

namespace quorvane {

struct Json5Options {
    // Lists and objects may nest this deep; one more throws a located Json5Error.
    std::size_t maxDepth = 128;
};

// Reads one JSON5 1.0 document (a byte-order mark, white space and comments around one value).
// Object keys keep the text's order; a key repeated within one object is refused ("duplicate
// key <name>"). Anything that is not JSON5, invalid UTF-8 included, throws Json5Error.
Json5Value parseJson5(std::string_view text, const Json5Options& options = {});

} // namespace quorvane

#pragma once

#include <string_view>
#include <vector>

namespace quorvane {

// A file of the repository compiled into the program (see cmake/Embed.cmake): its file name
// and its bytes. Modules declare the generated list functions that they use.
struct EmbeddedFile {
    std::string_view name;
    std::string_view content;
};

} // namespace quorvane

#pragma once

#include <string>
#include <vector>

namespace quorvane {

// One editor window, as its IDE lock file tells it: the editor's name and the window's
// workspace folders.
struct EditorWindow {
    std::string editor;
    std::vector<std::string> folders;

    bool operator==(const EditorWindow&) const = default;
};

} // namespace quorvane

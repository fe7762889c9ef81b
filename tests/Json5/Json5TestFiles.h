#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::fixtures {

// The files of `folder` with `extension` (such as ".edit"), sorted by name.
inline std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder,
                                                  const std::string& extension) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == extension) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace quorvane::fixtures

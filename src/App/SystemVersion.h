#pragma once

#include <filesystem>
#include <string>

namespace quorvane {

// The running system as the diagnostics name it: PRETTY_NAME of os-release and the kernel
// release, such as "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64".
std::string systemVersionText();
std::string systemVersionText(const std::filesystem::path& osRelease);

} // namespace quorvane

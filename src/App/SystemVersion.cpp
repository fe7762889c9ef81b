/*
 * Takes the distribution's name from an os-release file and appends what uname() reports. It falls
 * back step by step: an unreadable file, or one without a usable name, gives "Linux", and a failed
 * uname() leaves the name alone.
 */
#include "App/SystemVersion.h"

#include "Platform/FileBytes.h"

#include <sstream>
#include <sys/utsname.h>

namespace quorvane {

std::string systemVersionText() {
    return systemVersionText("/etc/os-release");
}

std::string systemVersionText(const std::filesystem::path& osRelease) {
    std::string name = "Linux";
    std::istringstream file(readFileBytes(osRelease).value_or(""));
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            std::string value = line.substr(12);
            // At least two characters, so that a lone quote is not taken for both ends of a pair.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            if (!value.empty()) {
                name = value;
            }
            break;
        }
    }
    utsname system{};
    if (::uname(&system) == 0) {
        return name + ", " + system.sysname + " " + system.release;
    }
    return name;
}

} // namespace quorvane

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// The fields of /proc/PID/stat that the process lookups use.
struct ProcessStatus {
    std::int32_t pid = 0;
    std::string name; // the kernel's short name, at most 15 bytes
    std::int32_t parent = 0;
    std::int32_t group = 0;
    std::int32_t terminal = 0;        // the controlling terminal's device number, 0 for none
    std::int32_t foregroundGroup = 0; // of the controlling terminal, -1 for none
    // When the process started, in clock ticks since boot (suspend included); none when the
    // record stops short of it.
    std::optional<std::uint64_t> startTicks;

    // The record of a live process, or none.
    static std::optional<ProcessStatus> read(std::int32_t pid);

    // Parses the text of a stat file; none when it is malformed.
    static std::optional<ProcessStatus> parse(const std::string& text);
};

// A process folder of /proc with its inode. The kernel makes a folder's inode when the process
// is first listed and drops it when the process ends, so a reused id comes with another inode.
struct ProcessFolder {
    std::int32_t pid = 0;
    std::uint64_t inode = 0;
};

// Each process folder of /proc, in the order listed.
std::vector<ProcessFolder> processFolders();

// The ids of the processes listed in /proc, in ascending order.
std::vector<std::int32_t> allProcessIds();

// The whole content of a /proc file, or none when it cannot be read.
std::optional<std::string> readProcFile(const std::string& path);

// "/proc/PID/FILE".
std::string procPath(std::int32_t pid, const char* file);

// The path of a live process's executable (without the kernel's " (deleted)"), or none.
std::optional<std::string> executablePath(std::int32_t pid);

// The last component of a path.
std::string fileName(const std::string& path);

// Device numbers in the kernel's 32-bit encoding (that of tty_nr), and their parts.
std::int32_t deviceNumber(unsigned major, unsigned minor);
unsigned deviceMajor(std::int32_t device);
unsigned deviceMinor(std::int32_t device);

} // namespace quorvane

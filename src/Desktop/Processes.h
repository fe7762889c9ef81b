#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// Process and terminal-device queries over /proc. Each is a single best-effort look at the
// live system: what cannot be read gives none or an empty list, never an error. A terminal
// device is its device number (the kernel's 32-bit encoding) or its name under /dev
// ("pts/3").
struct Processes {
    // Every process's record read once, indexed by controlling terminal: the terminal lookups
    // of one poll share it instead of each reading all of /proc.
    class Table {
    public:
        // The records of the processes that run now.
        static Table read();

        // As Processes::ttyPIDs and Processes::foregroundArguments, over the records read.
        std::vector<std::int32_t> ttyPIDs(std::int32_t device) const;
        std::vector<std::vector<std::string>> foregroundArguments(std::int32_t device) const;

    private:
        struct Member {
            std::int32_t pid = 0;
            std::int32_t group = 0;
            std::int32_t foregroundGroup = 0;
        };
        // By device, each terminal's processes by ascending id.
        std::map<std::int32_t, std::vector<Member>> byTerminal_;
    };

    // The argument list (the program's own first argument included), or none when the
    // process is gone.
    static std::optional<std::vector<std::string>> arguments(std::int32_t pid);

    // The argument lists of the terminal's processes in its foreground process group. Each
    // call reads all of /proc: many lookups of one moment read a Table once.
    static std::vector<std::vector<std::string>> foregroundArguments(std::int32_t device);

    // The processes whose controlling terminal is `device`, by ascending id.
    static std::vector<std::int32_t> ttyPIDs(std::int32_t device);

    // The process's controlling terminal, or none.
    static std::optional<std::int32_t> terminalOf(std::int32_t pid);

    // The device of a terminal name, with or without "/dev/"; none unless it names a
    // character device.
    static std::optional<std::int32_t> terminalNamed(const std::string& name);

    // The name of a terminal device without "/dev/", or none when no device file has it.
    static std::optional<std::string> nameOfTerminal(std::int32_t device);

    // The processes whose short name equals `name` exactly. The kernel keeps only 15 bytes of
    // a name, so a longer one must also match the executable's or the first argument's file
    // name.
    static std::vector<std::int32_t> pidsNamed(const std::string& name);

    // The parent's id, or none when the process is gone.
    static std::optional<std::int32_t> parentOf(std::int32_t pid);
};

} // namespace quorvane

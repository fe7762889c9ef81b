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
    // Every process's controlling terminal and groups, for the terminal lookups of a poll,
    // which share it instead of each reading all of /proc. Kept from poll to poll, an update
    // reads only the processes that are new since the last one (by the inode of their /proc
    // folder, so that a reused id is a new process); the first lookup of a terminal after an
    // update reads that terminal's processes again. Each answer is thus what a new reading of
    // every process would give.
    class Table {
    public:
        // The records of the processes that run now.
        static Table read();

        // Brings the records up to date with the processes that run now.
        void update();
        // Marks the records as old: the next lookup updates them first.
        void expire() { expired_ = true; }

        // As Processes::ttyPIDs and Processes::foregroundArguments, as of the last update (an
        // expired table is updated first).
        std::vector<std::int32_t> ttyPIDs(std::int32_t device);
        std::vector<std::vector<std::string>> foregroundArguments(std::int32_t device);

    private:
        struct Record {
            std::uint64_t folder = 0; // the inode of /proc/PID, new for each process
            std::int32_t terminal = 0;
            std::int32_t group = 0;
            std::int32_t foregroundGroup = 0;
            unsigned readIn = 0;    // the update that last read the process's status
            bool confirmed = false; // read in two updates
        };
        struct Member {
            std::int32_t pid = 0;
            std::int32_t group = 0;
            std::int32_t foregroundGroup = 0;
        };

        // The terminal's processes by ascending id, each read in this update.
        std::vector<Member> members(std::int32_t device);

        std::map<std::int32_t, Record> records_; // by process id
        unsigned updates_ = 0;
        bool expired_ = true;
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

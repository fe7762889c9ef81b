/*
 * Works out the directories in which programs are looked for. searchPathFrom hands the account's
 * login shell to a probe and falls back to a fixed list plus the application's own PATH when that
 * gives nothing. loginShellPath has the shape of such a probe: it spawns the shell with its output
 * on a pipe, reads to the end under one deadline, ends and reaps the shell, and only then parses
 * the listing.
 */
#include "Process/SearchPath.h"

#include "Platform/Paths.h"
#include "Process/ChildEnvironment.h"
#include "Process/ChildKeeper.h"
#include "Process/ChildProcess.h"
#include "Process/FileDescriptor.h"
#include "Text/Utf8.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvane {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto probeLimit = std::chrono::seconds(5);

// Waits until `fd` is readable or the deadline passes; false at the deadline.
bool waitReadable(int fd, Clock::time_point deadline) {
    for (;;) {
        // Rounded up, so that a remaining 0.4 ms waits 1 ms instead of counting as the deadline.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd entry{fd, POLLIN, 0};
        // The cap keeps the value within int; a longer wait simply goes round the loop again.
        int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
        // A hang-up also counts as ready, which lets the following read see the end of the pipe.
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

// Reads the pipe to its end; false when the deadline came first.
bool readToEnd(int fd, Clock::time_point deadline, std::string& bytes) {
    char chunk[16384];
    for (;;) {
        if (!waitReadable(fd, deadline)) {
            return false;
        }
        ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count > 0) {
            bytes.append(chunk, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            // A read error other than EINTR also counts as the end, keeping the bytes read so far.
            return true;
        }
    }
}

// Waits for the shell to end until the deadline, kills its group when it is still there, and
// reaps it.
void endShell(pid_t pid, Clock::time_point deadline) {
    FileDescriptor exitNotice(openPidDescriptor(pid));
    // A pid descriptor becomes readable when its process exits. Without one the shell cannot be
    // waited for with a limit, so it is killed at once. The kill must precede waitpid: until the
    // shell is reaped, its pid cannot pass to another process.
    if (!exitNotice || !waitReadable(exitNotice.get(), deadline)) {
        ::kill(-pid, SIGKILL);
    }
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    ChildKeeper::release(pid);
}

} // namespace

std::vector<std::string> splitSearchPath(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // "/a::/b" gives "/a" and "/b": the second colon is found at start 3, so that piece is empty.
    // The last piece sets start to size + 1, which ends the loop.
    while (start <= text.size()) {
        auto end = text.find(':', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            pieces.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

// Walks the lines from the end, so text that startup files print before the listing cannot win
// over it. A last "PATH=" line without pieces gives none at once; earlier ones are not tried.
std::optional<std::vector<std::string>> pathFromListing(std::string_view listing) {
    std::size_t end = listing.size();
    while (end > 0) {
        auto newline = listing.rfind('\n', end - 1);
        std::size_t start = newline == std::string_view::npos ? 0 : newline + 1;
        std::string_view line = listing.substr(start, end - start);
        if (line.starts_with("PATH=")) {
            auto pieces = splitSearchPath(line.substr(5));
            if (pieces.empty()) {
                return std::nullopt;
            }
            return pieces;
        }
        if (newline == std::string_view::npos) {
            break;
        }
        end = newline;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> loginShellPath(const std::string& shellPath) {
    return loginShellPath(shellPath, probeLimit);
}

std::optional<std::vector<std::string>> loginShellPath(const std::string& shellPath,
                                                       Clock::duration limit) {
    // Taken before the spawn, so starting, reading and waiting for exit share one limit.
    auto deadline = Clock::now() + limit;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    FileDescriptor readEnd(fds[0]);
    FileDescriptor writeEnd(fds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Ignored and blocked signals survive exec, so SIGPIPE is set back to its default and the mask
    // emptied. POSIX_SPAWN_SETSID below makes the shell the leader of a new group whose id is its
    // pid, which endShell relies on to kill -pid.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t mask;
    sigemptyset(&mask);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setsigmask(&attributes, &mask);
    ::posix_spawnattr_setflags(&attributes,
                               POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::string loginFlags = "-ilc";
    std::string listing = "/usr/bin/env";
    char* argv[] = {const_cast<char*>(shellPath.c_str()), loginFlags.data(), listing.data(),
                    nullptr};
    std::vector<std::string> environment = applicationEnvironment();
    std::vector<char*> envp = nullTerminated(environment);
    pid_t pid = -1;
    int result = ::posix_spawn(&pid, shellPath.c_str(), &actions, &attributes, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    // The pipe reaches its end only when all write ends are closed, this process's copy included;
    // otherwise readToEnd would wait until the deadline.
    writeEnd.reset();
    if (result != 0) {
        return std::nullopt;
    }
    // From here on the shell must go through endShell, which reaps it and makes the matching
    // release call.
    ChildKeeper::watch(pid);

    std::string bytes;
    bool complete = readToEnd(readEnd.get(), deadline, bytes);
    // Closed before waiting, so a process still writing gets a broken pipe instead of blocking on
    // a full one.
    readEnd.reset();
    // With the limit at 5 seconds and the listing read after 1, the shell has 4 left to exit; an
    // incomplete read leaves it none.
    endShell(pid, complete ? deadline : Clock::now());
    // Partial output is discarded, since a PATH line cut short would look like a whole one.
    if (!complete) {
        return std::nullopt;
    }
    return pathFromListing(text::repairUtf8(bytes));
}

std::vector<std::string> searchPathFrom(const SearchPathSources& sources,
                                        const LoginShellProbe& probe) {
    if (sources.loginShell && !sources.loginShell->empty()) {
        if (auto path = probe(*sources.loginShell)) {
            return *path;
        }
    }
    std::vector<std::string> path{"/usr/local/bin",
                                  (std::filesystem::path(sources.home) / ".local/bin").string()};
    // The default applies only when PATH is unset; a PATH that is set but empty adds no pieces.
    auto own = splitSearchPath(sources.applicationPath.value_or("/usr/bin:/bin:/usr/sbin:/sbin"));
    path.insert(path.end(), own.begin(), own.end());
    return path;
}

SearchPathSources currentSearchPathSources() {
    SearchPathSources sources;
    if (const char* path = std::getenv("PATH")) {
        sources.applicationPath = path;
    }
    sources.home = paths::home().string();
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd record{};
    passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (found != nullptr && found->pw_shell != nullptr) {
        // Copied because pw_shell points into the local buffer.
        sources.loginShell = std::string(found->pw_shell);
    }
    return sources;
}

} // namespace quorvane

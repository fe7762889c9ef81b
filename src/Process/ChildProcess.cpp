/*
 * Starts a child with posix_spawn and gives the caller the parent's ends of its pipes. spawnChild
 * first lists, as file actions and attributes, what happens to the child's descriptors, folder and
 * signals before its program starts; a step that fails there throws before the launch. Afterwards
 * it opens a pidfd for the child, and if that fails it kills and reaps the child before throwing,
 * so the caller gets either a complete ChildProcess or an exception.
 */
#include "Process/ChildProcess.h"

#include "Process/ChildEnvironment.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace quorvane {

namespace {

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

// Both ends are close-on-exec, so a child launched from another thread at the same moment does not
// keep them; a stray copy of a write end would hold back end of file from the reader.
Pipe makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "Could not create a pipe");
    }
    return Pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// The posix_spawn functions return the error number instead of setting errno, so the result itself
// goes into the exception.
void check(int result, const char* what) {
    if (result != 0) {
        throw std::system_error(result, std::generic_category(), what);
    }
}

} // namespace

int openPidDescriptor(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

ChildProcess spawnChild(const ChildSpec& spec) {
    std::optional<Pipe> input;
    if (spec.pipeInput) {
        input = makePipe();
    }
    Pipe output = makePipe();
    Pipe errors = makePipe();

    SpawnActions actions;
    if (input) {
        check(::posix_spawn_file_actions_adddup2(actions.get(), input->read.get(), 0),
              "Could not prepare standard input");
    } else {
        check(::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0),
              "Could not prepare standard input");
    }
    check(::posix_spawn_file_actions_adddup2(actions.get(), output.write.get(), 1),
          "Could not prepare standard output");
    check(::posix_spawn_file_actions_adddup2(actions.get(), errors.write.get(), 2),
          "Could not prepare standard error");
    if (spec.folder) {
        check(::posix_spawn_file_actions_addchdir_np(actions.get(), spec.folder->c_str()),
              "Could not prepare the working folder");
    }
    // File actions run in the order they were added. This one must come last, because it closes
    // the pipe ends that the dup2 actions copy from.
    check(::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3),
          "Could not prepare the descriptors");

    SpawnAttributes attributes;
    // Ignored and blocked signals both stay so across exec, so SIGPIPE and the mask are reset
    // explicitly. Without the matching flags below, posix_spawn would disregard both settings.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t mask;
    sigemptyset(&mask);
    check(::posix_spawnattr_setsigdefault(attributes.get(), &defaults),
          "Could not prepare signals");
    check(::posix_spawnattr_setsigmask(attributes.get(), &mask), "Could not prepare signals");
    check(::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF |
                                                           POSIX_SPAWN_SETSIGMASK),
          "Could not prepare the launch");

    std::vector<char*> argv;
    // Two more slots for the program name and the closing null: two arguments take four. The
    // pointers lead into `spec`, which must stay unchanged until posix_spawn returns.
    argv.reserve(spec.arguments.size() + 2);
    argv.push_back(const_cast<char*>(spec.executable.c_str()));
    for (const auto& argument : spec.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp = nullTerminated(spec.environment);

    pid_t pid = -1;
    int result = ::posix_spawn(&pid, spec.executable.c_str(), actions.get(), attributes.get(),
                               argv.data(), envp.data());
    if (result != 0) {
        throw std::system_error(result, std::generic_category(),
                                "Could not launch " + spec.executable.string());
    }

    FileDescriptor exitNotice(openPidDescriptor(pid));
    if (!exitNotice) {
        // Saved first, since kill and waitpid can overwrite errno.
        int error = errno;
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        throw std::system_error(error, std::generic_category(),
                                "Could not watch " + spec.executable.string());
    }

    // Only the parent's ends are handed on. A write end of output or errors left open in this
    // process would keep its reader from seeing end of file.
    ChildProcess child;
    child.pid = pid;
    child.exitNotice = std::move(exitNotice);
    if (input) {
        child.input = std::move(input->write);
    }
    child.output = std::move(output.read);
    child.errors = std::move(errors.read);
    return child;
}

} // namespace quorvane

#include "Process/ChildKeeper.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvane {

namespace {

// The app's end of the pipe to the keeper; -1 while none runs.
std::atomic<int> keeperPipe{-1};

void tell(std::int32_t record) {
    int fd = keeperPipe.load(std::memory_order_acquire);
    if (fd < 0) {
        return;
    }
    // Four bytes go into a pipe whole. A full pipe (a keeper that was stopped) loses the
    // record rather than stalling the caller.
    while (::write(fd, &record, sizeof record) < 0 && errno == EINTR) {
    }
}

// The keeper's life: only system calls and its own small set, in a process that has one
// thread.
[[noreturn]] void keep(int records) {
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) {
        ::signal(number, SIG_IGN);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_NAME, "quorvane-keeper");
    if (records != 3) {
        ::dup2(records, 3);
        records = 3;
    }
    ::close_range(4, ~0U, 0);
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int standard = 0; standard < 3; ++standard) {
        ::dup2(null, standard);
    }
    ::close(null);
    ::chdir("/");

    std::set<pid_t> groups;
    std::int32_t record = 0;
    for (;;) {
        ssize_t got = ::read(records, &record, sizeof record);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != static_cast<ssize_t>(sizeof record)) {
            break; // the app has ended: its end of the pipe is closed
        }
        if (record > 0) {
            groups.insert(record);
        } else {
            groups.erase(-record);
        }
    }
    for (pid_t group : groups) {
        ::kill(-group, SIGKILL);
    }
    ::_exit(0);
}

} // namespace

void ChildKeeper::start() {
    if (keeperPipe.load() >= 0) {
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    pid_t middle = ::fork();
    if (middle == 0) {
        // The keeper is the middle child's child: in a session of its own, so that a signal to
        // the app's process group spares it, and no child of the app, which never reaps it.
        ::close(fds[1]);
        ::setsid();
        if (::fork() == 0) {
            keep(fds[0]);
        }
        ::_exit(0);
    }
    ::close(fds[0]);
    if (middle < 0) {
        ::close(fds[1]);
        return;
    }
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    keeperPipe.store(fds[1], std::memory_order_release);
}

void ChildKeeper::watch(pid_t group) {
    tell(group);
}

void ChildKeeper::release(pid_t group) {
    tell(-group);
}

} // namespace quorvane

// quorvane-hook: run by a coding agent on each hook event with the agent's id and the event's
// name; sends one hook line to the app's socket. Always exits 0 within 1 s, prints nothing but
// Cursor's prompt answer, and writes nothing to standard error.
#include "HookLine/HookLine.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <unistd.h>

namespace {

using quorvane::HookLine;

[[noreturn]] void quit(int) {
    ::_exit(0);
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

std::string readAll(int fd) {
    std::string bytes;
    char block[65536];
    for (;;) {
        ssize_t count = ::read(fd, block, sizeof block);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return bytes;
        }
        bytes.append(block, static_cast<std::size_t>(count));
    }
}

double secondsSince1970() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void run(int argc, char** argv) {
    double started = secondsSince1970();
    std::string agent = argc > 1 ? argv[1] : "generic";
    std::optional<std::string> name;
    if (argc > 2) {
        name = argv[2];
    }
    if (auto reply = HookLine::reply(agent, name)) {
        std::string text(*reply);
        text.push_back('\n');
        writeAll(STDOUT_FILENO, text);
    }
    std::string input = readAll(STDIN_FILENO);
    std::map<std::string, std::string> environment;
    for (std::string_view variable : HookLine::variables) {
        std::string key(variable);
        if (const char* value = std::getenv(key.c_str())) {
            environment.emplace(std::move(key), value);
        }
    }
    HookLine line =
        HookLine::make({.agent = std::move(agent),
                        .name = std::move(name),
                        .input = input,
                        .pids = HookLine::ancestors(static_cast<std::int32_t>(getppid())),
                        .environment = std::move(environment),
                        .time = started});
    HookLine::send(line.encoded(), HookLine::socketPath(), HookLine::sendLimit);
}

} // namespace

int main(int argc, char** argv) {
    // The one-second limit comes first. A blocked or ignored signal survives exec, and agents
    // may run their hooks with SIGALRM blocked: take it over and unblock it.
    struct sigaction alarmAction {};
    alarmAction.sa_handler = quit;
    sigemptyset(&alarmAction.sa_mask);
    ::sigaction(SIGALRM, &alarmAction, nullptr);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    ::sigprocmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    ::alarm(1);
    ::signal(SIGPIPE, SIG_IGN);
    std::set_terminate([] { ::_exit(0); });
    try {
        run(argc, argv);
    } catch (...) {
    }
    ::_exit(0);
}

// quorvane-hook end to end, from spawning it to its line arriving at a listening socket, against
// a minimal C program that reads the same input, connects and writes it, in the same run.
// Prints the medians and, last, ratio=<helper / minimal>.
#include "Support/TempHome.h"
#include "Timing.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// runOnce passes this environment to both programs. hook_minimal builds its socket path from the
// XDG_DATA_HOME or HOME it finds there.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A typical Claude Code "PostToolUse" input: most of it is dropped by the helper.
const std::string input =
    R"({"session_id":"3f2a9c1e-4b7d-4e8a-9c2f-1a6b5d8e7f90",)"
    R"("transcript_path":"/home/dev/.claude/projects/app/3f2a9c1e.jsonl",)"
    R"("cwd":"/home/dev/src/app","permission_mode":"default",)"
    R"("hook_event_name":"PostToolUse","tool_name":"Edit",)"
    R"("tool_input":{"file_path":"/home/dev/src/app/src/main.cpp",)"
    R"("old_string":"int main() {\n    return run();\n}",)"
    R"("new_string":"int main(int argc, char** argv) {\n    return run(argc, argv);\n}"},)"
    R"("tool_response":{"filePath":"/home/dev/src/app/src/main.cpp","success":true}})";

// Accepts connections on its own thread and queues the time at which each one's line was in. The
// constructor returns with the socket already listening, so a program may be spawned right after
// it.
class Listener {
public:
    explicit Listener(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address is zeroed and one byte is held back, so the path stays null-terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ::unlink(path.c_str());
        // bind fails when a file already exists at the path, which is why it is unlinked first.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 64) != 0) {
            std::perror("listen");
            std::exit(1);
        }
        // Started in the constructor body, not in the initializer list: thread_ is declared before
        // the mutex, the condition variable and the queue that serve() uses, and by now all of
        // them are constructed.
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters. shutdown makes the blocked accept4 fail, which ends serve() and lets join
    // return. The descriptor is closed after that, so its number can't be reused while the thread
    // still holds it.
    ~Listener() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }

    // Waits for the next line and returns when it arrived.
    Clock::time_point next() {
        std::unique_lock lock(mutex_);
        // The predicate covers a line that arrived before this call as well as spurious wakeups.
        arrived_.wait(lock, [&] { return !times_.empty(); });
        Clock::time_point at = times_.front();
        // Each call takes one time off the queue, so spawns and calls must stay one to one or a
        // time would be credited to the wrong run.
        times_.erase(times_.begin());
        return at;
    }

private:
    void serve() {
        for (;;) {
            int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                return;
            }
            std::string bytes;
            char block[65536];
            ssize_t count;
            // A stream socket may deliver the line in pieces, so blocks are gathered until a
            // newline shows up or the peer stops sending.
            while (bytes.find('\n') == std::string::npos &&
                   (count = ::read(connection, block, sizeof block)) > 0) {
                bytes.append(block, static_cast<std::size_t>(count));
            }
            // Taken before the close and the lock, so neither counts towards the measured time.
            Clock::time_point at = Clock::now();
            ::close(connection);
            std::lock_guard lock(mutex_);
            times_.push_back(at);
            arrived_.notify_all();
        }
    }

    int fd_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Clock::time_point> times_;
};

// Spawns `program` with the input on its standard input; the time from spawn to its line.
double runOnce(const std::string& program, Listener& listener) {
    int in[2];
    // Close-on-exec keeps the pipe's write end out of the child. If the child inherited it, its
    // standard input would never reach end of file, and hook_minimal reads until then.
    if (::pipe2(in, O_CLOEXEC) != 0) {
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate at descriptor 0 doesn't carry the close-on-exec flag, so it survives into the
    // program.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    std::vector<std::string> arguments{program, "claude", "PostToolUse"};
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        // These pointers refer to the strings in arguments, which must stay alive and unchanged
        // until the spawn.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // Started after the pipe and the arguments are ready, so preparing them is not timed.
    Clock::time_point start = Clock::now();
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("spawn");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    // The input is under a kilobyte and fits in the pipe, so this write doesn't wait for the child
    // to read. The close that follows gives the child its end of file.
    if (::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        std::exit(1);
    }
    ::close(in[1]);
    // The arrival is awaited before the process is reaped, so the program's exit is not part of
    // the time. Reaping it here also means that the next run starts with this one gone.
    Clock::time_point arrived = listener.next();
    ::waitpid(pid, nullptr, 0);
    return std::chrono::duration<double, std::micro>(arrived - start).count();
}

using quorvane::bench::median;

} // namespace

int main(int argc, char** argv) {
    std::filesystem::path self = std::filesystem::canonical("/proc/self/exe").parent_path();
    // Without an argument the helper is looked for one folder above the benchmark, and
    // hook_minimal beside it: /b/bench/hook_bench uses /b/quorvane-hook and /b/bench/hook_minimal.
    std::string helper = argc > 1 ? argv[1] : (self.parent_path() / "quorvane-hook").string();
    std::string minimal = (self / "hook_minimal").string();
    quorvane::testing::TempHome home;
    // The path must agree with the one hook_minimal builds under HOME when XDG_DATA_HOME is not an
    // absolute path.
    std::filesystem::path socket = home.path() / ".local/share/quorvane/agents.sock";
    std::filesystem::create_directories(socket.parent_path());
    std::vector<double> helperTimes, minimalTimes;
    {
        // The inner scope ends the listener and its thread before the results are worked out and
        // before home goes away.
        Listener listener(socket.string());
        for (int i = 0; i < 20; ++i) { // warm the page cache and the dynamic loader's
            runOnce(helper, listener);
            runOnce(minimal, listener);
        }
        for (int i = 0; i < 300; ++i) {
            // The two programs take turns, so a change in the machine's load affects both sets of
            // times.
            helperTimes.push_back(runOnce(helper, listener));
            minimalTimes.push_back(runOnce(minimal, listener));
        }
    }
    double h = median(helperTimes);
    double m = median(minimalTimes);
    std::printf("quorvane-hook: %.0f us from spawn to line (median of %zu)\n", h,
                helperTimes.size());
    std::printf("minimal C program: %.0f us\n", m);
    std::printf("ratio=%.2f\n", h / m);
    return 0;
}

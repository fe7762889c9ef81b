/*
 * Runs a real HookSocketServer on a Unix socket under a temporary home and plays its clients with
 * plain blocking socket calls. Each line the server accepts goes through its handler into a
 * Received, where the test thread waits for it under a mutex. A Received is declared before the
 * server that uses it, so it is still alive while the server shuts down. Several tests prove that
 * nothing was handed on, which they can do only by waiting out a time limit.
 */
#include "App/HookSocketServer.h"

#include "Platform/Paths.h"
#include "Process/SocketError.h"
#include "Support/TempHome.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quorvane;
using namespace std::chrono_literals;

namespace {

// The lines a server handed on, in arrival order.
class Received {
public:
    // The returned function captures this, so the Received must outlive every server given it and
    // must not move.
    HookSocketServer::Handler handler() {
        return [this](std::string line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
            changed_.notify_all();
        };
    }
    // Waits up to `limit` for `count` lines.
    std::vector<std::string> wait(std::size_t count, std::chrono::milliseconds limit = 3000ms) {
        std::unique_lock lock(mutex_);
        // The condition is tested under the lock before sleeping, so lines that came earlier are
        // not missed. Running out of time is not an error: the caller gets whatever has arrived,
        // possibly nothing, and checks the count.
        changed_.wait_for(lock, limit, [&] { return lines_.size() >= count; });
        return lines_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// Returns a descriptor the caller must close, or -1 if connecting failed.
int connectTo(const std::filesystem::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the array holds; the zeroed struct supplies the
    // terminating null.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void send(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return; without it SIGPIPE could end the whole test program.
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

struct HookSocketServerTest : ::testing::Test {
    quorvane::testing::TempHome home;
    // Worked out after home is constructed, so that the path falls inside the temporary home.
    std::filesystem::path path = paths::applicationSupportPath() / "agents.sock";
};

} // namespace

TEST_F(HookSocketServerTest, EachConnectionHandsOnItsFirstLine) {
    struct Case {
        std::string sent;
        std::optional<std::string> handed;
    };
    // The line feed ends a line and is not handed on. A lone line feed therefore hands on an empty
    // string, while a connection that closes without a byte hands on nothing.
    const std::vector<Case> cases{
        {"{\"agent\":\"claude\"}\n", "{\"agent\":\"claude\"}"},
        {"no line feed, then the end", "no line feed, then the end"},
        {"first\nsecond\n", "first"},
        {"\n", ""},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        Received received;
        HookSocketServer server(path, received.handler());
        int fd = connectTo(path);
        ASSERT_GE(fd, 0);
        send(fd, c.sent);
        ::shutdown(fd, SHUT_WR);
        // When a line is expected the wait ends as soon as it arrives; the empty case always uses
        // its full 300 ms.
        auto lines = received.wait(1, c.handed ? 3000ms : 300ms);
        ::close(fd);
        if (c.handed) {
            ASSERT_EQ(lines.size(), 1u) << c.sent;
            EXPECT_EQ(lines[0], *c.handed);
        } else {
            EXPECT_TRUE(lines.empty()) << c.sent;
        }
    }
}

TEST_F(HookSocketServerTest, ThePathIsAPrivateSocketThatReplacesAStaleFile) {
    std::filesystem::create_directories(path.parent_path());
    // Binding a Unix socket fails if the path already exists, so the server has to clear this file
    // away first.
    std::ofstream(path) << "left by an earlier run";
    Received received;
    HookSocketServer server(path, received.handler());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(HookSocketServerTest, APeerThatNeverEndsItsLineIsDroppedAfterOneSecond) {
    Received received;
    HookSocketServer server(path, received.handler());
    int fd = connectTo(path);
    send(fd, "partial");
    // The clock starts after connecting and sending, slightly later than the server may start its
    // own, so the lower bound is 900 ms and not a full second.
    auto start = std::chrono::steady_clock::now();
    char byte;
    // The server closes its end at the deadline: the read sees the end of the stream.
    ssize_t n = ::recv(fd, &byte, 1, 0);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(n, 0);
    EXPECT_GE(waited, 900ms);
    EXPECT_LT(waited, 2500ms);
    // Unlike text ended by the client closing its side, text cut off by the deadline is not handed
    // on.
    EXPECT_TRUE(received.wait(1, 100ms).empty());
    ::close(fd);
}

TEST_F(HookSocketServerTest, ReadingStopsPastTheLimitAndHandsOnWhatArrived) {
    Received received;
    HookSocketServer server(path, received.handler());
    int fd = connectTo(path);
    // Sending needs its own thread: once the server stops reading, a blocking send can stall. The
    // shutdown below wakes it so that join returns, and the descriptor is closed only after that.
    std::thread writer(
        [fd] { send(fd, std::string(HookSocketServer::maxLineBytes + 70000, 'x')); });
    auto lines = received.wait(1);
    ::shutdown(fd, SHUT_RDWR);
    writer.join();
    ::close(fd);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_GT(lines[0].size(), HookSocketServer::maxLineBytes);
    EXPECT_LT(lines[0].size(), HookSocketServer::maxLineBytes + 70000);
}

TEST_F(HookSocketServerTest, FortyClientsAtOnceAreAllServed) {
    Received received;
    HookSocketServer server(path, received.handler());
    std::vector<int> slow;
    // 32 silent connections hold every permit; the others wait in the backlog until those
    // are dropped at their deadlines.
    for (int i = 0; i < 32; ++i) {
        slow.push_back(connectTo(path));
    }
    std::vector<int> quick;
    for (int i = 0; i < 8; ++i) {
        int fd = connectTo(path);
        send(fd, "line " + std::to_string(i) + "\n");
        quick.push_back(fd);
    }
    // The silent clients are dropped after about a second, so four seconds leave ample time for
    // the eight waiting lines.
    auto lines = received.wait(8, 4000ms);
    EXPECT_EQ(lines.size(), 8u);
    for (int fd : slow) {
        ::close(fd);
    }
    for (int fd : quick) {
        ::close(fd);
    }
}

TEST_F(HookSocketServerTest, AClientOfAnotherUserIsClosedUnread) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    Received received;
    HookSocketServer server(path, received.handler());
    // The socket is 0600: open it to the other user only for this test.
    ::chmod(path.c_str(), 0666);
    // Reaching the socket needs search permission on each folder above it, so the loop opens them
    // from the socket's folder up to and including the home.
    for (auto folder = path.parent_path(); folder != home.path().parent_path();
         folder = folder.parent_path()) {
        ::chmod(folder.c_str(), 0755);
    }
    pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, because setgid would be refused once the process has given up
        // root. The child leaves through _exit, so it runs none of the parent's destructors or
        // exit handlers.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        int fd = connectTo(path);
        if (fd < 0) {
            ::_exit(3);
        }
        send(fd, "from a stranger\n");
        char byte;
        ::recv(fd, &byte, 1, 0);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit status 0 shows that the child did connect; 2 or 3 would mean that the silence checked
    // below proved nothing.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(received.wait(1, 300ms).empty());
}

TEST_F(HookSocketServerTest, ATooLongPathIsRefused) {
    // sun_path holds 108 bytes on Linux, so this 120-character name is too long wherever the home
    // lies.
    auto longPath = home.path() / std::string(120, 'p');
    try {
        HookSocketServer server(longPath, [](std::string) {});
        FAIL() << "no error";
    } catch (const SocketError& error) {
        EXPECT_EQ(error.description(), "socket path too long: " + longPath.string());
    }
}

TEST_F(HookSocketServerTest, StoppingRemovesTheSocket) {
    {
        HookSocketServer server(path, [](std::string) {});
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

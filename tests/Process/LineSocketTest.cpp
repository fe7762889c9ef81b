/*
 * Checks LineSocket and SocketError over real Unix sockets: the wording of errors, the path limit,
 * splitting into lines, time limits, shutdown from another thread and the check of the peer's
 * user. Failing constructors run through a helper that turns the exception into a value. Several
 * tests count open descriptors before and after such a failure to show that none is left behind,
 * so whatever opens or closes descriptors on another thread must have finished before the first
 * count.
 */
#include "Process/LineSocket.h"

#include "Process/LineSocketTestPeer.h"
#include "Process/SocketError.h"
#include "Support/ProcessChecks.h"
#include "Support/TempHome.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>

namespace quorvane {
namespace {

using testing::LineSocketTestPeer;
using testing::openDescriptors;
using testing::TempHome;

// A socket path of exactly `bytes` bytes inside `folder`.
std::string pathOfLength(const std::filesystem::path& folder, std::size_t bytes) {
    std::string path = folder.string() + "/";
    // Pads the file name with "s": a 30-byte folder and its slash take 31 bytes, so a length of
    // 100 adds 69. The folder with its slash must not be longer than the wanted length, or the
    // unsigned subtraction wraps.
    path += std::string(bytes - path.size(), 's');
    return path;
}

// Returns the error by value so that its text and flag can be checked after the handler. If
// nothing is thrown, the test is marked as failed and a placeholder error lets the remaining
// checks run.
SocketError caught(const std::function<void()>& body) {
    try {
        body();
    } catch (const SocketError& error) {
        return error;
    }
    ADD_FAILURE() << "no SocketError thrown";
    return SocketError("none");
}

TEST(SocketErrorTest, PosixWordsTheFailedStep) {
    struct Case {
        const char* operation;
        int error;
        std::string description;
        bool nobodyListens;
    };
    // Nobody listens only if the step is "connect" and the code is ENOENT or ECONNREFUSED; the
    // same codes from a read or write do not count, nor does EACCES. EAGAIN is worded as a timeout
    // because that is how a blocking socket with a time limit reports that the limit has passed.
    const Case cases[] = {
        {"connect", ENOENT, std::string("connect: ") + std::strerror(ENOENT), true},
        {"connect", ECONNREFUSED, std::string("connect: ") + std::strerror(ECONNREFUSED), true},
        {"connect", EACCES, std::string("connect: ") + std::strerror(EACCES), false},
        {"read", ECONNREFUSED, std::string("read: ") + std::strerror(ECONNREFUSED), false},
        {"write", ENOENT, std::string("write: ") + std::strerror(ENOENT), false},
        {"read", EAGAIN, "read: timed out", false},
        {"write", EAGAIN, "write: timed out", false},
    };
    for (const auto& c : cases) {
        SocketError error = SocketError::posix(c.operation, c.error);
        EXPECT_EQ(error.description(), c.description);
        EXPECT_EQ(error.nobodyListens(), c.nobodyListens) << c.description;
    }
    // Without an explicit code, posix takes the current errno, so it is set directly before the
    // call.
    errno = ENOENT;
    EXPECT_TRUE(SocketError::posix("connect").nobodyListens());
    EXPECT_FALSE(SocketError("plain").nobodyListens());
}

TEST(LineSocketTest, PathLengthLimit) {
    TempHome home;
    // The limit itself must still work, and one byte more must be refused with the whole path in
    // the message.
    std::string longest = pathOfLength(home.path(), LineSocket::maxPathBytes);
    {
        // The peer ends before the descriptors are counted: its accepted connection closes on
        // a thread of its own.
        LineSocketTestPeer peer(longest, [](int, int) {});
        EXPECT_NO_THROW(LineSocket(longest, 1));
    }

    std::string tooLong = pathOfLength(home.path(), LineSocket::maxPathBytes + 1);
    std::size_t before = openDescriptors();
    SocketError error = caught([&] { LineSocket(tooLong, 1); });
    EXPECT_EQ(error.description(), "socket path too long: " + tooLong);
    EXPECT_FALSE(error.nobodyListens());
    EXPECT_EQ(openDescriptors(), before);
}

TEST(LineSocketTest, MissingOrStaleSocketMeansNobodyListens) {
    TempHome home;
    std::string missing = (home.path() / "missing.sock").string();
    SocketError absent = caught([&] { LineSocket(missing, 1); });
    EXPECT_TRUE(absent.nobodyListens());
    EXPECT_EQ(absent.description(), std::string("connect: ") + std::strerror(ENOENT));

    // A socket file left behind by a listener that is gone refuses connections.
    std::string stale = (home.path() / "stale.sock").string();
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, stale.data(), stale.size());
    // Binding creates the socket file and closing the descriptor does not remove it. The path then
    // exists with nothing behind it, so connecting gives ECONNREFUSED where the missing file gave
    // ENOENT.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    std::size_t before = openDescriptors();
    SocketError refused = caught([&] { LineSocket(stale, 1); });
    EXPECT_TRUE(refused.nobodyListens());
    EXPECT_EQ(refused.description(), std::string("connect: ") + std::strerror(ECONNREFUSED));
    EXPECT_EQ(openDescriptors(), before);
}

TEST(LineSocketTest, SplitsAndJoinsLines) {
    TempHome home;
    std::string path = (home.path() / "peer.sock").string();
    std::string big(200000, 'x');
    LineSocketTestPeer peer(path, [&](int fd, int) {
        // "thr" and "ee" arrive as separate pieces with a pause between them and must come back as
        // the one line "three", while "one" and "two" arrive together and must be split.
        LineSocketTestPeer::send(fd, "one\ntwo\nthr");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        LineSocketTestPeer::send(fd, "ee\n\n");
        LineSocketTestPeer::send(fd, big + "\nunfinished");
    });
    LineSocket socket(path, 5);
    EXPECT_EQ(socket.readLine(), "one");
    EXPECT_EQ(socket.readLine(), "two");
    EXPECT_EQ(socket.readLine(), "three");
    // The second newline after "ee" makes an empty line, which is a value and differs from the
    // nullopt that marks the end.
    EXPECT_EQ(socket.readLine(), "");
    EXPECT_EQ(socket.readLine(), big);
    // "unfinished" has no newline before the peer closes, so it is not handed out as a line.
    EXPECT_EQ(socket.readLine(), std::nullopt);
}

TEST(LineSocketTest, WritesOneLineAndTimesOutReading) {
    TempHome home;
    std::string path = (home.path() / "peer.sock").string();
    std::promise<std::optional<std::string>> received;
    LineSocketTestPeer peer(path, [&](int fd, int) {
        received.set_value(LineSocketTestPeer::readLine(fd));
        // Keeps the connection open after the first line; if the session returned, the client
        // would see the end of the stream instead of a timeout.
        LineSocketTestPeer::drain(fd);
    });
    LineSocket socket(path, 1);
    socket.writeLine(R"({"id":1})");
    // The peer's reader returns a line only once it meets a newline, so this also shows that
    // writeLine added one.
    EXPECT_EQ(received.get_future().get(), R"({"id":1})");
    SocketError error = caught([&] { socket.readLine(); });
    EXPECT_EQ(error.description(), "read: timed out");
    EXPECT_FALSE(error.nobodyListens());
}

TEST(LineSocketTest, ShutdownReleasesABlockedRead) {
    TempHome home;
    std::string path = (home.path() / "peer.sock").string();
    LineSocketTestPeer peer(path, [](int fd, int) { LineSocketTestPeer::drain(fd); });
    // With 0 the read must still be waiting when the shutdown comes: a timeout would throw on the
    // reader thread and end the whole test program.
    LineSocket socket(path, 0);
    // The outer optional tells whether readLine returned at all, the inner one whether it returned
    // a line or the end of the stream.
    std::optional<std::optional<std::string>> result;
    std::thread reader([&] { result = socket.readLine(); });
    // Gives the reader time to block in its read before the shutdown.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    socket.shutdown();
    reader.join();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, std::nullopt);
}

TEST(LineSocketTest, RefusesAPeerOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a listener as another user";
    }
    TempHome home;
    std::string path = (home.path() / "other.sock").string();
    // The child reports through this pipe that it is listening, so the parent does not connect too
    // early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The peer's credentials are those in effect when it listens.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        // The order matters: the file is bound while still root, the group is changed before the
        // user because the right to do so goes with root, and listening comes last.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(fd, 4) != 0) {
            ::_exit(1);
        }
        (void)!::write(ready[1], "r", 1);
        // Accepts and closes connections until the parent kills the child, so the child never runs
        // on into the rest of the test program.
        for (;;) {
            int connection = ::accept(fd, nullptr, nullptr);
            if (connection >= 0) {
                ::close(connection);
            }
        }
    }
    ::close(ready[1]);
    char byte = 0;
    // If the child exits early, no write end is left open, since the parent has closed its own.
    // The read then returns 0 and the test stops here instead of hanging.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);

    // Counted after both ends of the pipe are closed, so a difference can only come from the
    // refused connection.
    std::size_t before = openDescriptors();
    SocketError error = caught([&] { LineSocket(path, 1); });
    EXPECT_EQ(error.description(), path + " belongs to another user");
    EXPECT_FALSE(error.nobodyListens());
    EXPECT_EQ(openDescriptors(), before);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace
} // namespace quorvane

/*
 * Delivers one line over a Unix stream socket under a single deadline that covers connecting and
 * writing together. The socket is non-blocking, so waiting happens in poll, except for the one
 * connect case that switches to blocking for a while. Each wait is computed afresh from the
 * deadline, so retries do not extend the total. Failures end the attempt without a report, and the
 * descriptor is closed on each path after it is opened.
 */
#include "HookLine/HookLine.h"
#include "Process/LineSocket.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorvane {

namespace {

// Monotonic time, so that setting the system clock neither stretches nor cuts the deadline.
std::int64_t monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The time left to `deadline` in whole milliseconds plus one, or none once it has passed.
int millisecondsLeft(std::int64_t deadline) {
    std::int64_t left = deadline - monotonicNanoseconds();
    // With 0.4 ms left this gives 1, not 0, so poll really waits. Callers must test for -1 first,
    // because poll takes a negative timeout as no limit.
    return left <= 0 ? -1 : static_cast<int>(left / 1'000'000) + 1;
}

bool waitWritable(int fd, std::int64_t deadline) {
    for (;;) {
        int wait = millisecondsLeft(deadline);
        if (wait < 0) {
            return false;
        }
        pollfd entry{.fd = fd, .events = POLLOUT, .revents = 0};
        int ready = ::poll(&entry, 1, wait);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready > 0 && (entry.revents & POLLOUT) != 0 &&
               (entry.revents & (POLLERR | POLLHUP)) == 0;
    }
}

// Connects within the deadline. A Linux listener whose backlog is full refuses a non-blocking
// connect with EAGAIN instead of letting it progress, so that case waits in a blocking connect
// bounded by a send timeout of the time left.
bool connectBefore(int fd, const sockaddr_un& address, std::int64_t deadline) {
    const auto* raw = reinterpret_cast<const sockaddr*>(&address);
    if (::connect(fd, raw, sizeof address) == 0) {
        return true;
    }
    if (errno == EINPROGRESS) {
        int error = 0;
        socklen_t size = sizeof error;
        // Writable means just that the attempt has ended; SO_ERROR tells whether it succeeded.
        return waitWritable(fd, deadline) &&
               ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    if (errno != EAGAIN) {
        return false;
    }
    int wait = millisecondsLeft(deadline);
    if (wait < 0) {
        return false;
    }
    // A wait of 200 gives 0 s and 200000 µs. It is at least 1 ms here, which matters because a
    // zero SO_SNDTIMEO means no timeout.
    timeval limit{.tv_sec = wait / 1000, .tv_usec = (wait % 1000) * 1000};
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return false;
    }
    while (::connect(fd, raw, sizeof address) != 0) {
        if (errno != EINTR || millisecondsLeft(deadline) < 0) {
            return false;
        }
    }
    // Puts back the non-blocking mode that the socket was opened with.
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

} // namespace

void HookLine::send(std::string_view line, const std::string& path, double timeoutSeconds) {
    std::int64_t deadline =
        monotonicNanoseconds() + static_cast<std::int64_t>(timeoutSeconds * 1e9);
    // Checked before the copy into the fixed-size sun_path.
    if (path.size() > LineSocket::maxPathBytes) {
        return;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (!connectBefore(fd, address, deadline)) {
        ::close(fd);
        return;
    }
    std::string bytes;
    bytes.reserve(line.size() + 1);
    bytes.append(line);
    bytes.push_back('\n');
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count =
            ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            // A stream may accept part of the bytes; the next round sends from there.
            written += static_cast<std::size_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
                   waitWritable(fd, deadline)) {
            continue;
        } else {
            break;
        }
    }
    ::close(fd);
}

} // namespace quorvane

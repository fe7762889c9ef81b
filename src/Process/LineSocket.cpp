/*
 * Opens a blocking Unix-domain connection, checks who is at the other end before any byte is sent,
 * and then exchanges lines over it. Received bytes gather in buffer_, with start_ marking the
 * first one not yet handed out, so a block holding several lines serves several readLine calls
 * without touching the socket.
 */
#include "Process/LineSocket.h"

#include "Process/SocketError.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvane {

namespace {

constexpr std::size_t readBlockBytes = 65536;

// Closes the descriptor and throws `error`, keeping errno out of the way.
[[noreturn]] void closeAndThrow(int descriptor, const SocketError& error) {
    ::close(descriptor);
    throw error;
}

} // namespace

LineSocket::LineSocket(const std::string& path, int timeoutSeconds) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw SocketError::posix("socket");
    }
    // Set before connect, which on Linux also obeys the send timeout when the listener's backlog
    // is full.
    timeval timeout{};
    timeout.tv_sec = timeoutSeconds;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() > maxPathBytes) {
        closeAndThrow(fd, SocketError("socket path too long: " + path));
    }
    if (path.find('\0') != std::string::npos) {
        // A zero byte would cut the path short (or name an abstract socket).
        closeAndThrow(fd, SocketError("socket path contains a zero byte: " + path));
    }
    // The zeroed address supplies the terminating zero: a path of 107 bytes leaves the last of the
    // 108 untouched.
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        closeAndThrow(fd, SocketError::posix("connect"));
    }

    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) {
        closeAndThrow(fd, SocketError::posix("getpeereid"));
    }
    if (peer.uid != ::geteuid()) {
        closeAndThrow(fd, SocketError(path + " belongs to another user"));
    }
    // Assigned last: the destructor does not run when a constructor throws, so the failures above
    // close fd themselves.
    descriptor_ = fd;
}

LineSocket::~LineSocket() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

void LineSocket::writeLine(const std::string& bytes) {
    std::string line = bytes;
    line.push_back('\n');
    std::size_t sent = 0;
    while (sent < line.size()) {
        // May take only part of the line: if 4 of 10 bytes go, the next call starts at byte 4.
        // MSG_NOSIGNAL makes a closed peer an EPIPE error instead of a SIGPIPE.
        ssize_t count = ::send(descriptor_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw SocketError::posix("write");
        }
        sent += static_cast<std::size_t>(count);
    }
}

std::optional<std::string> LineSocket::readLine() {
    // Only bytes not searched yet are searched for the line feed.
    std::size_t from = start_;
    for (;;) {
        std::size_t end = buffer_.find('\n', from);
        if (end != std::string::npos) {
            std::string line = buffer_.substr(start_, end - start_);
            start_ = end + 1;
            return line;
        }
        // After "ab" was returned from "ab", line feed, "cd", start_ is 3; this leaves "cd" and
        // from becomes 2, so only newly received bytes are searched.
        buffer_.erase(0, start_);
        start_ = 0;
        from = buffer_.size();

        std::string block(readBlockBytes, '\0');
        ssize_t count;
        do {
            count = ::recv(descriptor_, block.data(), block.size(), 0);
        } while (count < 0 && errno == EINTR);
        if (count < 0) {
            throw SocketError::posix("read");
        }
        if (count == 0) {
            return std::nullopt;
        }
        buffer_.append(block.data(), static_cast<std::size_t>(count));
    }
}

// The descriptor stays open, so its number cannot be reused while another thread is still in recv.
void LineSocket::shutdown() {
    ::shutdown(descriptor_, SHUT_RDWR);
}

} // namespace quorvane

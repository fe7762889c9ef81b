#pragma once

// A listening Unix socket on a thread of its own for the line-socket tests. Each accepted
// connection is handed, in turn, to the session function with its number (from 0); the
// connection is closed when the session returns.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace quorvane::testing {

class LineSocketTestPeer {
public:
    using Session = std::function<void(int fd, int index)>;

    LineSocketTestPeer(const std::filesystem::path& path, Session session)
        : session_(std::move(session)) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string text = path.string();
        std::memcpy(address.sun_path, text.data(), text.size());
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0) {
            throw std::runtime_error(std::string("test peer: ") + std::strerror(errno));
        }
        thread_ = std::thread([this] { serve(); });
    }

    ~LineSocketTestPeer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    int connections() const { return connections_; }

    // The next line from `fd`, read a byte at a time so that nothing after it is taken.
    static std::optional<std::string> readLine(int fd) {
        std::string line;
        char byte;
        for (;;) {
            ssize_t count = ::read(fd, &byte, 1);
            if (count <= 0) {
                return std::nullopt;
            }
            if (byte == '\n') {
                return line;
            }
            line.push_back(byte);
        }
    }

    static void send(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t count = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (count <= 0) {
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(count));
        }
    }

    // Reads until the other end closes.
    static void drain(int fd) {
        char block[256];
        while (::read(fd, block, sizeof block) > 0) {
        }
    }

private:
    void serve() {
        for (int index = 0;; ++index) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR) {
                    --index;
                    continue;
                }
                return;
            }
            ++connections_;
            session_(fd, index);
            ::close(fd);
        }
    }

    Session session_;
    int listener_ = -1;
    std::atomic<int> connections_ = 0;
    std::thread thread_;
};

} // namespace quorvane::testing

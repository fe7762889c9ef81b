/*
 * The constructor binds and listens before it starts the thread, so a client can connect as soon
 * as the object exists and listening() is true. The thread serves one connection at a time, to its
 * end, and passes the bytes to received() under the mutex, waking the waiter through the condition
 * variable.
 */
#pragma once

// A Unix-domain stream listener for tests: accepts connections on its own thread and keeps
// each connection's bytes (read to the end of the stream), or accepts and never reads.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvane::testing {

class LineListener {
public:
    enum class Mode { read, neverRead };

    explicit LineListener(const std::string& path, Mode mode = Mode::read) : mode_(mode) {
        ::unlink(path.c_str());
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path));
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 16) != 0) {
            ::close(fd_);
            // A negative fd_ marks the failure: listening() is false, and the destructor finds no
            // thread to join and no socket file to remove.
            fd_ = -1;
            return;
        }
        path_ = path;
        thread_ = std::thread([this] { serve(); });
    }
    ~LineListener() {
        if (fd_ >= 0) {
            ::shutdown(fd_, SHUT_RDWR);
            // The shutdown makes the blocked accept4 fail, which ends serve(). Joining before the
            // close keeps fd_ valid for the thread and lets held_ be read without the lock.
            thread_.join();
            ::close(fd_);
            for (int held : held_) {
                ::close(held);
            }
            ::unlink(path_.c_str());
        }
    }
    LineListener(const LineListener&) = delete;
    LineListener& operator=(const LineListener&) = delete;

    bool listening() const { return fd_ >= 0; }

    // The bytes of each finished connection, waiting up to `wait` for `count` of them.
    std::vector<std::string> received(std::size_t count = 1,
                                      std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        // A timeout returns what there is, perhaps fewer than `count`. Texts stay in the list, so
        // after one connection, waiting for the next takes a count of 2.
        changed_.wait_for(lock, wait, [&] { return received_.size() >= count; });
        return received_;
    }

private:
    void serve() {
        for (;;) {
            int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                return;
            }
            if (mode_ == Mode::neverRead) {
                // Kept open, so a peer's writes fill the socket buffers and then stall instead of
                // failing.
                held_.push_back(connection);
                continue;
            }
            std::string bytes;
            char block[65536];
            for (;;) {
                ssize_t count = ::read(connection, block, sizeof block);
                // End of stream and a read error both finish the connection; one that sent nothing
                // still adds an empty text.
                if (count <= 0) {
                    break;
                }
                bytes.append(block, static_cast<std::size_t>(count));
            }
            ::close(connection);
            std::lock_guard lock(mutex_);
            received_.push_back(std::move(bytes));
            changed_.notify_all();
        }
    }

    Mode mode_;
    int fd_ = -1;
    std::string path_;
    std::thread thread_;
    std::vector<int> held_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> received_;
};

} // namespace quorvane::testing

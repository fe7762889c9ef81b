/*
 * Accepts hook connections on one thread and reads each on a detached thread of its own, which
 * passes the line to the handler. A semaphore permit is taken before each accept and given back
 * when the connection is closed, which bounds the connections open at once. The Core is shared by
 * the server and the serving threads, and its serving count lets the destructor wait for them.
 * Shutdown depends on its order: set the flag, wake the acceptor, join it, wait for the count to
 * reach zero, then close the listener.
 */
#include "App/HookSocketServer.h"

#include "Process/LineSocket.h"
#include "Process/SocketError.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <semaphore>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace quorvane {

struct HookSocketServer::Core : std::enable_shared_from_this<Core> {
    int listener = -1;
    std::filesystem::path path;
    Handler handler;
    std::counting_semaphore<maxConnections> permits{maxConnections};
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::mutex mutex;
    std::condition_variable idle;
    int serving = 0;

    void acceptLoop();
    void serve(int descriptor, std::chrono::steady_clock::time_point deadline);
};

void HookSocketServer::Core::acceptLoop() {
    while (true) {
        // Taken before accept, so that with all permits out further connections wait in the
        // kernel's backlog and not as open descriptors here.
        permits.acquire();
        if (stopping) {
            permits.release();
            return;
        }
        int descriptor = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (descriptor < 0) {
            int error = errno;
            permits.release();
            if (stopping) {
                return;
            }
            // These two errors concern a single call and are retried at once. Others, such as
            // running out of descriptors, can last, and the pause keeps the loop from spinning on
            // them.
            if (error != EINTR && error != ECONNABORTED) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            continue;
        }
        // Set before the thread starts, so the time the thread needs to get going counts towards
        // the limit.
        auto deadline = std::chrono::steady_clock::now() + readLimit;
        {
            std::lock_guard lock(mutex);
            // Counted here and not in the new thread: once the acceptor is joined, the count
            // covers every thread it started.
            ++serving;
        }
        // The thread owns a share of the Core, because the destructor may finish as soon as
        // serving is zero, while this thread still has to unlock the mutex.
        std::thread([core = shared_from_this(), descriptor, deadline] {
            core->serve(descriptor, deadline);
        }).detach();
    }
}

void HookSocketServer::Core::serve(int descriptor, std::chrono::steady_clock::time_point deadline) {
    if (auto line = readLine(descriptor, deadline); line && handler) {
        try {
            handler(std::move(*line));
        } catch (...) {
            // A failing handler loses only its own line.
        }
    }
    ::close(descriptor);
    permits.release();
    std::lock_guard lock(mutex);
    if (--serving == 0) {
        idle.notify_all();
    }
}

HookSocketServer::HookSocketServer(const std::filesystem::path& path, Handler handler)
    : core_(std::make_shared<Core>()) {
    core_->path = path;
    core_->handler = std::move(handler);
    std::filesystem::create_directories(path.parent_path());
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        throw SocketError::posix("socket");
    }
    std::error_code ignored;
    // bind fails on a path that exists, for example a socket file left by a run that was killed.
    std::filesystem::remove(path, ignored);
    const std::string bytes = path.string();
    if (bytes.size() > LineSocket::maxPathBytes || bytes.find('\0') != std::string::npos) {
        ::close(listener);
        throw SocketError("socket path too long: " + bytes);
    }
    // Zeroed, so the bytes after the copied path are already zero.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.data(), bytes.size());
    // The mode is set between bind and listen: until listen is called a connect is refused, so
    // nobody gets in under the mode that bind gave the file.
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(bytes.c_str(), 0600) != 0 || ::listen(listener, backlog) != 0) {
        // Built before the close, which could overwrite errno.
        SocketError error = SocketError::posix("listen");
        ::close(listener);
        throw error;
    }
    core_->listener = listener;
    // A plain pointer is enough here, since the destructor joins this thread before it lets go of
    // the Core.
    core_->acceptor = std::thread([core = core_.get()] { core->acceptLoop(); });
}

HookSocketServer::~HookSocketServer() {
    // Must be set before the acceptor is woken, or it would take the wake-up for an ordinary
    // accept error and go on.
    core_->stopping = true;
    ::shutdown(core_->listener, SHUT_RDWR);
    // The shutdown wakes an acceptor blocked in accept; this wakes one that waits for a permit
    // because all are in use.
    core_->permits.release();
    core_->acceptor.join();
    {
        std::unique_lock lock(core_->mutex);
        core_->idle.wait(lock, [&] { return core_->serving == 0; });
    }
    ::close(core_->listener);
    std::error_code ignored;
    std::filesystem::remove(core_->path, ignored);
}

std::optional<std::string>
HookSocketServer::readLine(int descriptor, std::chrono::steady_clock::time_point deadline) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel's record of the peer is checked before the first byte is read.
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        peer.uid != ::getuid()) {
        return std::nullopt;
    }
    std::string line;
    char buffer[16384];
    while (line.size() <= maxLineBytes) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return std::nullopt;
        }
        // The cast cuts off fractions, so one is added below: with 0.4 ms left poll gets 1 and not
        // 0, which would return at once and make the loop spin until the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        pollfd ready{descriptor, POLLIN, 0};
        int polled = ::poll(&ready, 1, static_cast<int>(left.count()) + 1);
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            return std::nullopt;
        }
        ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        // The size is checked only before a read, so a line can end up to one buffer over the
        // limit: 1,048,575 + 16,384 = 1,064,959 bytes at most.
        line.append(buffer, static_cast<std::size_t>(count));
        if (std::memchr(buffer, '\n', static_cast<std::size_t>(count)) != nullptr) {
            break;
        }
    }
    // Whatever follows the first line feed is dropped. A lone line feed gives an empty line, not
    // none.
    if (auto end = line.find('\n'); end != std::string::npos) {
        line.resize(end);
        return line;
    }
    if (line.empty()) {
        return std::nullopt;
    }
    return line;
}

} // namespace quorvane

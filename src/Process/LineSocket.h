#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <sys/un.h>

namespace quorvane {

// One connected Unix-domain stream socket with newline framing. The peer must run as this
// process's effective user. One thread reads and writes; any thread may call shutdown.
class LineSocket {
public:
    // The longest socket path that fits in a Linux address with its terminating zero.
    static constexpr std::size_t maxPathBytes = sizeof(sockaddr_un::sun_path) - 1;
    static_assert(maxPathBytes == 107);

    // Connects to `path` with send and receive timeouts of `timeoutSeconds` (0: none).
    // Throws SocketError.
    LineSocket(const std::string& path, int timeoutSeconds);
    ~LineSocket();
    LineSocket(const LineSocket&) = delete;
    LineSocket& operator=(const LineSocket&) = delete;

    // Sends `bytes` followed by one line feed. Throws SocketError.
    void writeLine(const std::string& bytes);

    // The next line without its line feed, or none once the peer has closed (an unfinished
    // last line is dropped). Throws SocketError.
    std::optional<std::string> readLine();

    // Shuts both directions down without closing: a readLine blocked on another thread then
    // gives none.
    void shutdown();

    int descriptor() const { return descriptor_; }

private:
    int descriptor_ = -1;
    std::string buffer_;
    std::size_t start_ = 0;
};

} // namespace quorvane

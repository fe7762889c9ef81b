#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorvane {

// The app's end of the hook socket: a Unix stream socket (mode 0600) whose connections each
// carry one line from the hook helper. Connections are accepted on a thread of its own and
// read on background threads, at most 32 at once, only from peers of the same user and only
// within one second of the accept. The server never writes to a connection.
class HookSocketServer {
public:
    // Called with each connection's line (without its line feed), on a background thread.
    using Handler = std::function<void(std::string line)>;

    static constexpr int maxConnections = 32;
    static constexpr int backlog = 64;
    static constexpr std::size_t maxLineBytes = 0xFFFFF;
    static constexpr std::chrono::seconds readLimit{1};

    // Creates the socket's folder, replaces whatever file is at `path`, binds, sets mode 0600,
    // listens and starts accepting. Throws SocketError (or the folder's filesystem_error).
    HookSocketServer(const std::filesystem::path& path, Handler handler);
    // Stops accepting, waits for the connections being served and removes the socket file.
    ~HookSocketServer();
    HookSocketServer(const HookSocketServer&) = delete;
    HookSocketServer& operator=(const HookSocketServer&) = delete;

    // The first line of a connection: the bytes before its first line feed, or all bytes read
    // when the peer ended without one (none when it sent nothing). None for a peer of another
    // user and when `deadline` passes before the line is complete. Reading stops once more
    // than maxLineBytes have arrived.
    static std::optional<std::string> readLine(int descriptor,
                                               std::chrono::steady_clock::time_point deadline);

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

} // namespace quorvane

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quorvane {

// One accepted phone connection: TLS and WebSocket over TCP. Used on the loop's thread only.
class PhoneConnection {
public:
    virtual ~PhoneConnection() = default;

    // The connection's identity, unique for the life of the program.
    virtual std::uint64_t id() const = 0;

    // The peer's IP address as text (an IPv4-mapped IPv6 address in its IPv4 form).
    virtual const std::string& address() const = 0;

    // Sends `text` as one WebSocket text message after those sent before it; `done` runs once
    // the send has been processed, whether it went out or not.
    virtual void send(std::string text, std::function<void()> done) = 0;

    // Closes the connection once the messages sent before have gone out.
    virtual void close() = 0;

    // Ends the connection at once.
    virtual void cancel() = 0;
};

// What a listener reports about its connections. A connection is reported accepted once, when
// its TCP connection is taken, then its messages (text and binary alike), then its end once.
// The end is always posted, never reported from inside a call into the connection.
struct PhoneConnectionHandlers {
    std::function<void(std::shared_ptr<PhoneConnection>)> accepted;
    std::function<void(std::uint64_t id, std::string message)> message;
    std::function<void(std::uint64_t id)> ended;
};

} // namespace quorvane

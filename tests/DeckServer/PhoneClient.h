#pragma once

// A phone's end of the link for tests and benchmarks: a Beast TLS WebSocket client.
#include "Async/Asio.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quorvane::testing {

class PhoneClient {
public:
    struct Options {
        // The certificate must have this fingerprint (the pairing link's "fp").
        std::optional<std::string> fingerprint;
        // Offer TLS 1.2 at most.
        bool tls12Only = false;
    };

    // Connects to 127.0.0.1:port, shakes hands (TLS, then WebSocket) and checks the
    // certificate. Throws when any step fails.
    static Awaitable<std::unique_ptr<PhoneClient>> connect(std::uint16_t port, Options options);
    static Awaitable<std::unique_ptr<PhoneClient>> connect(std::uint16_t port);

    ~PhoneClient();

    Awaitable<void> send(std::string text);

    // The next message; none once the server closed the connection. Throws on a timeout.
    Awaitable<std::optional<std::string>>
    receive(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // The close code of the close frame the server sent (after receive gave none).
    int closeCode() const;

    // Ends the TCP connection without a close frame.
    void drop();

private:
    PhoneClient();
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace quorvane::testing

#pragma once

#include "Async/Asio.h"
#include "DeckServer/KeepAlive.h"
#include "DeckServer/PhoneConnection.h"
#include "DeckServer/TlsServerContext.h"

#include <boost/system/error_code.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace quorvane {

// Accepts TLS 1.3 WebSocket (version 13) connections on a TCP port of every local address.
// Pings are answered by themselves; a message longer than `maxMessageSize` ends its connection.
// So does a peer that stops reading: once more than `maxQueuedBytes` of messages (two or more)
// wait behind the socket's buffers, its connection is ended rather than kept growing. A peer that
// vanished is dropped as `keepAlive` sets.
class PhoneListener {
public:
    static constexpr std::size_t maxMessageSize = 4096;
    static constexpr std::size_t maxQueuedBytes = 1 << 20;

    PhoneListener(Executor executor, std::shared_ptr<TlsServerContext> tls,
                  PhoneConnectionHandlers handlers, KeepAlive keepAlive);
    ~PhoneListener();
    PhoneListener(const PhoneListener&) = delete;
    PhoneListener& operator=(const PhoneListener&) = delete;

    // Binds `port` (0: any free port) and starts accepting. Throws boost::system::system_error
    // when the port cannot be had. `failed` is called if accepting later breaks down.
    void listen(std::uint16_t port, std::function<void(boost::system::error_code)> failed);

    // The bound port (0 before listening).
    std::uint16_t port() const;

    // Stops accepting; connections already accepted stay.
    void cancel();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace quorvane

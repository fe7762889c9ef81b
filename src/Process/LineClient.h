#pragma once

#include "Async/Asio.h"

#include <memory>
#include <string>

namespace quorvane {

class SerialQueue;

// One request line, one reply line, over a Unix-domain socket whose peer must be the same
// user. The connection is kept between requests; all socket work runs on a serial queue of
// the client's own, one request at a time, never on the caller's thread.
class LineClient {
public:
    static constexpr int defaultTimeoutSeconds = 15;

    // Connects nothing yet. `timeoutSeconds` bounds each single send and receive.
    explicit LineClient(std::string path, int timeoutSeconds = defaultTimeoutSeconds);
    ~LineClient();
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    // What a request does to the peer, and so whether it may be sent twice.
    enum class Effect {
        // Sending it twice does no harm: a kept connection that fails while the reply is read
        // is replaced and the request sent again.
        readOnly,
        // It changes something: once the request was written, a failure is final.
        changesState,
    };

    // Sends `request` (one line, no line feed) and gives the reply line. A failed write on a
    // kept connection is always retried once, on a fresh connection; a failed read only for a
    // read-only request. Throws SocketError or the cancellation error; the reply resumes the
    // caller on its own executor.
    Awaitable<std::string> roundtrip(std::string request, Effect effect);

    const std::string& path() const;

private:
    struct Core;
    std::shared_ptr<Core> core_;
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace quorvane

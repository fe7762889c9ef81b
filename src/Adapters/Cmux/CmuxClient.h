#pragma once

#include "Async/Asio.h"
#include "Process/LineClient.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// Request and reply over one cmux app's control socket: each request one JSON line
// {"id": "<n>", "method": ..., "params": {...}}, each reply the next line. Requests are numbered
// from 1 per client; a rate-limited request is sent again after the wait that cmux asks for.
// Touched from one executor only.
class CmuxClient {
public:
    using Params = std::map<std::string, std::string>;

    // The "error" object of a reply or an event frame; every member optional.
    struct RPCError {
        std::optional<std::string> code;
        std::optional<std::string> message;
        // "data": {"retry_after_ms": <number>}
        std::optional<double> retryAfterMS;

        // "<code or error>: <message or nothing>"
        std::string description() const;

        // Throws DecodingError when a member has the wrong type.
        static RPCError decode(const nlohmann::json& json);
    };

    // One reply line: "ok" is required; "result" and "error" absent or null are none.
    struct Reply {
        bool ok = false;
        std::optional<nlohmann::json> result;
        std::optional<RPCError> error;

        // Throws DecodingError when the line is not JSON or does not fit.
        static Reply decode(std::string_view line);
    };

    // Requests sent for one call at most, while cmux answers that it is rate limited.
    static constexpr int maxAttempts = 20;
    // The longest wait before a retry, whatever the reply asks for.
    static constexpr std::chrono::milliseconds longestRetryWait{10000};

    // The wait before a retry that `error` asks for, when it asks for one that can be waited:
    // a rate limit or overload with a finite "retry_after_ms" of 0 or more, cut to the longest
    // wait. None: the error is final.
    static std::optional<std::chrono::nanoseconds> retryWait(const RPCError& error);

    // Opens nothing until the first request; `timeoutSeconds` bounds each send and receive.
    explicit CmuxClient(std::string path, int timeoutSeconds = LineClient::defaultTimeoutSeconds);

    const std::string& path() const { return connection_.path(); }

    // The number of the last request sent; 0 before the first.
    std::int64_t lastID() const { return nextID_; }

    // One exchange, uninterpreted: the reply line. Throws CmuxError "cmux socket <path>: ..."
    // (appAbsent when nobody listens) or the cancellation error.
    Awaitable<std::string> rpcRoundtrip(std::string method, Params params);

    // The reply with "ok" true, after the retries a rate limit asks for. Throws CmuxError,
    // DecodingError for a reply that does not fit, or the cancellation error.
    Awaitable<Reply> rpcCall(std::string method, Params params);

    // The reply's result; a reply without one fails with "<method>: no result".
    Awaitable<nlohmann::json> call(std::string method, Params params);

    // Sends the method; whatever result the reply has is not read.
    Awaitable<void> send(std::string method, Params params);

    // The request line with the given id, as the subscription of the event stream needs it too.
    static std::string encodeRequest(const std::string& id, const std::string& method,
                                     const nlohmann::json& params);

private:
    LineClient connection_;
    std::int64_t nextID_ = 0;
};

} // namespace quorvane

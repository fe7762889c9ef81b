#pragma once

#include "Async/Asio.h"
#include "Process/LineClient.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// Method calls over herdr's control socket: each request one JSON line
// {"id": "<n>", "method": ..., "params": {...}}, each reply the next line, with a "result" or
// an "error". Requests are numbered from 1 per client. Touched from one executor only.
class HerdrClient {
public:
    // One reply line: "result" and "error" absent or null are none.
    struct Reply {
        struct Failure {
            std::optional<std::string> code;
            std::optional<std::string> message;
        };

        std::optional<nlohmann::json> result;
        std::optional<Failure> error;

        // Throws DecodingError when the line is not JSON or does not fit.
        static Reply decode(std::string_view line);
    };

    // Opens nothing until the first call; `timeoutSeconds` bounds each send and receive.
    explicit HerdrClient(std::string path, int timeoutSeconds = LineClient::defaultTimeoutSeconds);

    const std::string& path() const { return connection_.path(); }

    // The number of the last request sent; 0 before the first.
    std::int64_t lastID() const { return nextID_; }

    // Calls `method` with `params` (an object) and gives the reply's result. Throws HerdrError
    // ("herdr socket <path>: ..." when the exchange fails, appAbsent when nobody listens;
    // "<method>: <code>: <message>" for an error reply; "<method>: no result"), DecodingError
    // for a reply that does not fit, nlohmann's error when the request cannot be written as
    // JSON, or the cancellation error.
    Awaitable<nlohmann::json> herdrCall(std::string method, nlohmann::json params);

private:
    LineClient connection_;
    std::int64_t nextID_ = 0;
};

} // namespace quorvane

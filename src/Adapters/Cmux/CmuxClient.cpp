/*
 * Turns a method name and string parameters into one JSON line, exchanges it over the line
 * connection and interprets the reply. call and send both go through rpcCall, which repeats
 * rpcRoundtrip for as long as retryWait finds a wait in the refusal. The request counter and the
 * connection are the state that successive requests share. Socket and encoding failures become
 * CmuxError, while a reply of the wrong shape leaves as a DecodingError.
 */
#include "Adapters/Cmux/CmuxClient.h"

#include "Adapters/Cmux/CmuxError.h"
#include "Async/Sleep.h"
#include "Process/SocketError.h"

#include "Json/JsonReading.h"
#include <cmath>

namespace quorvane {

namespace {

// Only the list is safe to send twice.
LineClient::Effect effectOf(const std::string& method) {
    // Any method not named here counts as changing state, which is the cautious default for a new
    // one. The retries in rpcCall are a separate matter: they repeat any method, but only after
    // cmux has answered with a refusal.
    return method == "mobile.workspace.list" ? LineClient::Effect::readOnly
                                             : LineClient::Effect::changesState;
}

} // namespace

std::optional<std::chrono::nanoseconds> CmuxClient::retryWait(const RPCError& error) {
    if (error.code != "rate_limited" && error.code != "overloaded") {
        return std::nullopt;
    }
    // Converting NaN, infinity or a value too large for the integer type is undefined, so those
    // that are not finite stop here and the cut below bounds the rest.
    if (!error.retryAfterMS || !std::isfinite(*error.retryAfterMS) || *error.retryAfterMS < 0) {
        return std::nullopt;
    }
    double longest = static_cast<double>(longestRetryWait.count());
    // A request for 2500 ms gives 2,500,000,000 ns; one for 60000 ms is cut to 10000 ms and gives
    // 10,000,000,000 ns.
    double milliseconds = std::min(*error.retryAfterMS, longest);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(milliseconds * 1e6));
}

std::string CmuxClient::RPCError::description() const {
    // An error with only the message "busy" reads "error: busy".
    return code.value_or("error") + ": " + message.value_or("");
}

CmuxClient::RPCError CmuxClient::RPCError::decode(const nlohmann::json& json) {
    decoding::expectObject(json, "The value of \"error\"");
    RPCError error;
    error.code = decoding::optionalString(json, "code");
    error.message = decoding::optionalString(json, "message");
    const auto* data = decoding::member(json, "data");
    // A null "data" counts as absent, but any other value that is not an object makes the whole
    // reply fail to decode.
    if (data != nullptr && !data->is_null()) {
        decoding::expectObject(*data, "The value of \"data\"");
        const auto* wait = decoding::member(*data, "retry_after_ms");
        if (wait != nullptr && !wait->is_null()) {
            error.retryAfterMS = decoding::number(*wait, "retry_after_ms");
        }
    }
    return error;
}

CmuxClient::Reply CmuxClient::Reply::decode(std::string_view line) {
    nlohmann::json json = decoding::parse(line);
    decoding::expectObject(json, "The reply");
    Reply reply;
    reply.ok = decoding::requiredFlag(json, "ok");
    const auto* result = decoding::member(json, "result");
    if (result != nullptr && !result->is_null()) {
        // Kept as raw JSON, since its shape depends on the method; the caller decodes it.
        reply.result = *result;
    }
    const auto* error = decoding::member(json, "error");
    if (error != nullptr && !error->is_null()) {
        reply.error = RPCError::decode(*error);
    }
    return reply;
}

CmuxClient::CmuxClient(std::string path, int timeoutSeconds)
    : connection_(std::move(path), timeoutSeconds) {}

std::string CmuxClient::encodeRequest(const std::string& id, const std::string& method,
                                      const nlohmann::json& params) {
    nlohmann::json request = {{"id", id}, {"method", method}, {"params", params}};
    // dump without an indent writes no line breaks and escapes those inside strings, which keeps
    // the request on one line as the protocol needs.
    return request.dump();
}

Awaitable<std::string> CmuxClient::rpcRoundtrip(std::string method, Params params) {
    // Every attempt comes through here, so a retry carries a new id. The first id is "1".
    ++nextID_;
    std::string id = std::to_string(nextID_);
    std::string line;
    try {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [key, value] : params) {
            object[key] = value;
        }
        line = encodeRequest(id, method, object);
    } catch (const std::exception& error) {
        // Building the line can fail, for example when a parameter is not valid UTF-8, which dump
        // refuses. Nothing has been sent at that point.
        throw CmuxError("cmux socket " + path() + ": " + error.what());
    }
    try {
        // Awaited inside the try so that a SocketError from the exchange is translated here. Other
        // exceptions, cancellation among them, pass through unchanged.
        co_return co_await connection_.roundtrip(std::move(line), effectOf(method));
    } catch (const SocketError& error) {
        // The flag lets the readings loop tell an app that is not running, shown as offline, from
        // one that fails.
        throw CmuxError("cmux socket " + path() + ": " + error.description(),
                        error.nobodyListens());
    }
}

Awaitable<CmuxClient::Reply> CmuxClient::rpcCall(std::string method, Params params) {
    for (int attempt = 1;; ++attempt) {
        // Passed as copies, because a later attempt needs the same method and parameters again.
        std::string line = co_await rpcRoundtrip(method, params);
        Reply reply = Reply::decode(line);
        if (reply.ok) {
            co_return reply;
        }
        if (!reply.error) {
            throw CmuxError(method + ": failed");
        }
        auto wait = retryWait(*reply.error);
        // No wait means that the error is final, so the call fails at once with cmux's own code
        // and message.
        if (!wait) {
            throw CmuxError(method + ": " + reply.error->description());
        }
        co_await sleep(*wait);
        if (attempt == maxAttempts) {
            throw CmuxError(method + ": still rate limited after retries");
        }
    }
}

Awaitable<nlohmann::json> CmuxClient::call(std::string method, Params params) {
    Reply reply = co_await rpcCall(method, std::move(params));
    // An "ok" reply whose result is absent or null ends here. send accepts the same reply, which
    // is the difference between the two.
    if (!reply.result) {
        throw CmuxError(method + ": no result");
    }
    co_return std::move(*reply.result);
}

Awaitable<void> CmuxClient::send(std::string method, Params params) {
    co_await rpcCall(std::move(method), std::move(params));
}

} // namespace quorvane

/*
 * Sends method calls to herdr as numbered JSON lines and unpacks the replies. herdrCall builds the
 * request, passes it to the line connection with a note on whether it changes state, and decodes
 * the returned line. Socket failures, error replies and missing results all leave as HerdrError,
 * so callers get either a result or an exception.
 */
#include "Adapters/Herdr/HerdrClient.h"

#include "Adapters/Herdr/HerdrError.h"
#include "Process/SocketError.h"

#include "Json/JsonReading.h"

namespace quorvane {

namespace {

// Only the two queries are safe to send twice.
LineClient::Effect effectOf(const std::string& method) {
    // A method not named here counts as changing state, which is the cautious default for a new
    // one.
    return method == "session.snapshot" || method == "pane.process_info"
               ? LineClient::Effect::readOnly
               : LineClient::Effect::changesState;
}

} // namespace

HerdrClient::Reply HerdrClient::Reply::decode(std::string_view line) {
    nlohmann::json json = decoding::parse(line);
    decoding::expectObject(json, "The reply");
    Reply reply;
    const auto* result = decoding::member(json, "result");
    if (result != nullptr && !result->is_null()) {
        reply.result = *result;
    }
    const auto* error = decoding::member(json, "error");
    if (error != nullptr && !error->is_null()) {
        decoding::expectObject(*error, "The value of \"error\"");
        reply.error = Failure{decoding::optionalString(*error, "code"),
                              decoding::optionalString(*error, "message")};
    }
    return reply;
}

HerdrClient::HerdrClient(std::string path, int timeoutSeconds)
    : connection_(std::move(path), timeoutSeconds) {}

Awaitable<nlohmann::json> HerdrClient::herdrCall(std::string method, nlohmann::json params) {
    ++nextID_;
    nlohmann::json request = {
        {"id", std::to_string(nextID_)}, {"method", method}, {"params", std::move(params)}};
    std::string line = request.dump();
    std::string replyLine;
    try {
        replyLine = co_await connection_.roundtrip(std::move(line), effectOf(method));
    } catch (const SocketError& error) {
        // Keeps whether nobody listens, which the poll loop uses to tell an absent herdr from a
        // failing one.
        throw HerdrError("herdr socket " + path() + ": " + error.description(),
                         error.nobodyListens());
    }
    Reply reply = Reply::decode(replyLine);
    // An error wins even if a result came with it. With neither code nor message, the text for
    // pane.focus is "pane.focus: error: ".
    if (reply.error) {
        throw HerdrError(method + ": " + reply.error->code.value_or("error") + ": " +
                         reply.error->message.value_or(""));
    }
    if (!reply.result) {
        throw HerdrError(method + ": no result");
    }
    co_return std::move(*reply.result);
}

} // namespace quorvane

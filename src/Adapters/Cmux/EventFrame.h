#pragma once

#include "Adapters/Cmux/CmuxClient.h"
#include "Adapters/Cmux/ProgramStatus.h"
#include "Async/Stream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// One line of cmux's event stream. Every member is optional; the payload is read only for
// "program_status.changed" and skipped, whatever it holds, for every other name.
struct EventFrame {
    std::optional<std::string> type;
    std::optional<std::string> name;
    std::optional<bool> ok;
    std::optional<CmuxClient::RPCError> error;
    std::optional<std::string> workspaceID;
    std::optional<std::string> surfaceID;
    std::optional<ProgramStatusPayload> payload;

    // Throws DecodingError when the line is not JSON or does not fit.
    static EventFrame decode(std::string_view line);
};

// The categories that the readings loop subscribes to.
std::vector<std::string> cmuxEventCategories();

// Subscribes to cmux's event stream on a connection of its own ("events.stream", request id
// "events") and gives the frames of type "event", in order. The stream ends when cmux closes
// the connection; it fails with CmuxError when connecting fails (appAbsent when nobody
// listens), on a frame with "ok" false, on a line that does not decode, or when no line
// comes for `timeoutSeconds`. A blocking reader thread owns the socket; dropping the stream shuts
// the socket down, which ends the thread.
Stream<EventFrame> cmuxEventStream(Executor executor, std::string socketPath,
                                   std::vector<std::string> categories,
                                   std::optional<std::int64_t> afterSeq, int timeoutSeconds = 60);

} // namespace quorvane

#pragma once

#include "Async/Asio.h"
#include "Process/ChildProcess.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

// What a run left: the exit status (or the ending signal's number) and the raw bytes of
// standard output and standard error.
struct RunOutcome {
    std::int32_t status = 0;
    std::string output;
    std::string errors;
};

// Launches the child of `spec` on the caller's executor and waits, without blocking, until it
// has ended and both of its output streams are closed. `input`, when present, is written to its
// standard input, which is then closed. Fails with a Command::Failure when `timeout` passes
// after the launch (": timed out") or a stream reaches the cap (": printed more than 4 MB"),
// after stopping the child's process group; with a std::system_error when the launch fails;
// with the cancellation error when the caller was cancelled before the launch. A cancellation
// after the launch stops the process group and the run goes on until the child has ended.
// A child still running when the run fails is reaped once it ends.
Awaitable<RunOutcome> runChild(ChildSpec spec, std::optional<std::string> input,
                               std::chrono::duration<double> timeout);

} // namespace quorvane

#pragma once

#include "Async/Asio.h"
#include "Process/SearchPath.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvane {

// Runs external programs as children, each the leader of a process group of its own, awaited
// without blocking the caller's loop.
struct Command {
    // An action that failed, with the reason in one sentence.
    struct Failure : std::runtime_error {
        explicit Failure(std::string description);
        const std::string& description() const { return description_; }

    private:
        std::string description_;
    };

    // What a finished program left: its exit status (or the number of the signal that ended
    // it) and its standard output and error as UTF-8 (invalid sequences replaced).
    struct Result {
        std::int32_t status = 0;
        std::string output;
        std::string errors;

        // This result when the status is 0; otherwise throws a Failure naming the executable,
        // its first argument and the trimmed standard error (or "exit N").
        Result checked(const std::string& executable,
                       const std::vector<std::string>& arguments) const;
    };

    // The cap on each output stream of a run; a stream that reaches it fails the run.
    static constexpr std::size_t outputLimit = 4194304;

    // One run: filled with designated initialisers, so that no two optionals can swap. Inside a
    // coroutine, give the Command::Spec object a name before the co_await: g++ 12 destroys an
    // aggregate temporary in a co_await expression twice.
    struct Spec {
        // A bare name, looked up on the search path, or a path (any name holding "/").
        std::string executable{};
        // Handed to the program as they are, with no shell in between.
        std::vector<std::string> arguments{};
        // The working folder; when absent the child inherits the application's.
        std::optional<std::filesystem::path> folder{};
        // Bytes for standard input; when absent it is the null device.
        std::optional<std::string> input{};
        // Added to the children's base environment, each replacing a variable of its name.
        std::map<std::string, std::string> environment{};
        // Counted from just after the launch. It has no default: leaving it out is warned of.
        std::chrono::duration<double> timeout;
    };

    // Runs `spec`. Fails with a Failure when the program is not found, the time-out passes
    // after the launch or a stream reaches the cap; with a std::system_error when the launch
    // fails; with the cancellation error when the caller is cancelled (a launched child's
    // process group is stopped then). A non-zero exit status is returned, not thrown.
    static Awaitable<Result> outcome(Spec spec);

    // Runs `spec` and returns standard output; fails as Result::checked does on a non-zero
    // status.
    static Awaitable<std::string> run(Spec spec);

    // The directories where bare names are looked up, which every child gets as its PATH:
    // computed once (the first call blocks for up to 5 seconds), then shared.
    static const std::vector<std::string>& searchPath();
};

} // namespace quorvane

/*
 * Turns a Command::Spec into a child run and its result into text or a Failure. outcomeOf checks
 * the request, obtains the search path, resolves the program, builds the environment and awaits
 * runChild; runOf adds the check for a non-zero status. The search path is computed once and
 * shared, and an atomic flag tells coroutines whether they can read it without waiting.
 */
#include "Process/Command.h"

#include "Async/Blocking.h"
#include "Process/ChildEnvironment.h"
#include "Process/ChildRun.h"
#include "Process/ExecutableLookup.h"
#include "Text/Unicode.h"
#include "Text/Utf8.h"

#include <atomic>

namespace quorvane {

namespace {

// Set only after the path exists. A caller that still sees false takes the waiting route and gets
// the same vector, so a late store costs time but not correctness.
std::atomic<bool> searchPathReady{false};

// The search path without waiting, when it has been computed already.
const std::vector<std::string>* readySearchPath() {
    return searchPathReady.load(std::memory_order_acquire) ? &Command::searchPath() : nullptr;
}

// Refuses what the launch would silently cut short or misread.
void checkLaunchable(const std::string& executable, const std::vector<std::string>& arguments,
                     const std::optional<std::filesystem::path>& folder,
                     const std::map<std::string, std::string>& environment) {
    // The launch passes C strings, which end at the first NUL, so a different, shorter name would
    // be started.
    if (executable.find('\0') != std::string::npos) {
        throw Command::Failure("The program name contains a NUL character.");
    }
    if (folder && folder->native().find('\0') != std::string::npos) {
        throw Command::Failure(executable + ": the working folder contains a NUL character");
    }
    for (const auto& argument : arguments) {
        if (argument.find('\0') != std::string::npos) {
            throw Command::Failure(executable + ": an argument contains a NUL character");
        }
    }
    for (const auto& [name, value] : environment) {
        // The explicit length 2 keeps the NUL in the set; a plain literal would end after "=". A
        // name "A=B" with value "c" would reach the child as A set to "B=c". A value may contain
        // "=".
        if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string::npos ||
            value.find('\0') != std::string::npos) {
            throw Command::Failure(executable + ": the environment variable \"" + name +
                                   "\" is not valid");
        }
    }
}

} // namespace

Command::Failure::Failure(std::string description)
    : std::runtime_error(description), description_(std::move(description)) {}

// With "tar", a first argument "x", status 2 and blank standard error, the message is "tar x: exit
// 2".
Command::Result Command::Result::checked(const std::string& executable,
                                         const std::vector<std::string>& arguments) const {
    if (status == 0) {
        return *this;
    }
    std::string sentence = executable;
    if (!arguments.empty()) {
        sentence += " " + arguments.front();
    }
    sentence += ": ";
    std::string reason(text::trimmed(errors));
    sentence += reason.empty() ? "exit " + std::to_string(status) : reason;
    throw Failure(sentence);
}

namespace {

// The coroutines take the request as an xvalue: a prvalue aggregate passed straight into a
// coroutine parameter is destroyed twice by g++ 12.
Awaitable<Command::Result> outcomeOf(Command::Spec request) {
    // These references lead into the coroutine's own copy of the request, which lives as long as
    // its frame.
    std::string& executable = request.executable;
    std::vector<std::string>& arguments = request.arguments;
    std::optional<std::filesystem::path>& in = request.folder;
    std::optional<std::string>& input = request.input;
    const std::map<std::string, std::string>& environment = request.environment;
    const std::chrono::duration<double> timeout = request.timeout;
    checkLaunchable(executable, arguments, in, environment);
    const std::vector<std::string>* path = readySearchPath();
    if (path == nullptr) {
        auto compute = [] { return &Command::searchPath(); };
        // The pointer stays valid across the await because it leads to a static vector.
        path = co_await runBlocking(std::move(compute));
    }
    // Lookup uses the shared search path alone: a PATH in the request's environment reaches the
    // child but has no say in which program is found. It must come before `in` is moved from
    // below.
    auto resolved = resolveExecutable(executable, in, *path);
    if (!resolved) {
        throw Command::Failure(executable + ": not found");
    }
    ChildSpec spec;
    // The child changes to its folder before the program is started: a relative program path
    // must not count from there a second time.
    spec.executable =
        in && resolved->is_relative() ? std::filesystem::absolute(*resolved) : std::move(*resolved);
    spec.arguments = std::move(arguments);
    spec.folder = std::move(in);
    spec.environment = childEnvironment(applicationEnvironment(), *path, environment);
    spec.pipeInput = input.has_value();

    auto cancellation = co_await asio::this_coro::cancellation_state;
    // A cancellation may have arrived while the search path was being computed; no child is
    // started then.
    if (cancellation.cancelled() != asio::cancellation_type::none) {
        throw cancellationError();
    }
    RunOutcome outcome = co_await runChild(std::move(spec), std::move(input), timeout);
    // For a child stopped by a cancellation runChild still returns an ordinary outcome, which must
    // not pass for a finished run.
    if (cancellation.cancelled() != asio::cancellation_type::none) {
        throw cancellationError();
    }
    // Repaired as whole streams, so a character split between two reads stays intact.
    co_return Command::Result{outcome.status, text::repairUtf8(outcome.output),
                              text::repairUtf8(outcome.errors)};
}

Awaitable<std::string> runOf(Command::Spec request) {
    // Passed as a copy, not moved: outcomeOf empties the arguments of its request, and the failure
    // message below still needs them.
    Command::Result result = co_await outcomeOf(request);
    co_return result.checked(request.executable, request.arguments).output;
}

} // namespace

Awaitable<Command::Result> Command::outcome(Spec spec) {
    return outcomeOf(std::move(spec));
}

Awaitable<std::string> Command::run(Spec spec) {
    return runOf(std::move(spec));
}

const std::vector<std::string>& Command::searchPath() {
    // Concurrent first callers wait for a single computation. If it throws, the flag stays unset
    // and the next call tries again.
    static const std::vector<std::string> path = [] {
        auto computed = searchPathFrom(currentSearchPathSources(), [](const std::string& shell) {
            return loginShellPath(shell);
        });
        return computed;
    }();
    searchPathReady.store(true, std::memory_order_release);
    return path;
}

} // namespace quorvane

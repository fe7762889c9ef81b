// The readings loop of CmuxAdapter: an event listener and a ticker wake it, and each wake-up
// (after a short pause that folds bursts together) lists the workspaces once.
#include "Adapters/Cmux/ChangeSignal.h"
#include "Adapters/Cmux/CmuxAdapter.h"
#include "Adapters/Cmux/CmuxError.h"
#include "Adapters/Cmux/EventFrame.h"
#include "Adapters/Cmux/ProgramStatus.h"
#include "Async/Sleep.h"
#include "Async/Task.h"

#include <vector>

namespace quorvane {

namespace {

using Shared = CmuxAdapter::Shared;

// Cancels the loop's child tasks when the loop ends, however it ends.
struct ChildTasks {
    // Tasks held here are cancelled together by the destructor, so a child has to be added to this
    // list to end with the loop.
    std::vector<Task<void>> tasks;
    ~ChildTasks() {
        for (auto& task : tasks) {
            task.cancel();
        }
    }
};

// Follows the event stream: program-status events update `status`, every event fires the
// signal, and a stream that ends is subscribed again after a pause. A failure is logged once,
// and again only after a frame has arrived or when its text changes.
Awaitable<void> cmuxEventListener(std::shared_ptr<Shared> shared,
                                  std::shared_ptr<ProgramStatus> status,
                                  std::shared_ptr<ChangeSignal> signal) {
    // A failure is only stored inside the handlers and dealt with below them, because a coroutine
    // may not co_await inside a catch block and both outcomes need a pause.
    auto executor = co_await asio::this_coro::executor;
    std::optional<std::string> lastProblem;
    for (;;) {
        co_await throwIfCancelled();
        // Program states count only for the subscription that reported them. Without this reset, a
        // terminal removed while nobody was subscribed would keep its last states.
        status->reset();
        std::optional<CmuxError> failure;
        {
            // The enclosing block destroys the stream before the pauses below, so no old
            // subscription stays open while the listener sleeps.
            auto events = cmuxEventStream(executor, shared->app.socketPath, cmuxEventCategories(),
                                          std::int64_t{0}, shared->timing.eventTimeoutSeconds);
            try {
                while (auto frame = co_await events.next()) {
                    // A frame proves that the subscription worked, so the same failure text counts
                    // as new afterwards and is logged again.
                    lastProblem.reset();
                    // Without both ids the states cannot be assigned to a terminal. Such a frame
                    // changes no status but still fires the signal.
                    if (frame->name == "program_status.changed" && frame->workspaceID &&
                        frame->surfaceID && frame->payload) {
                        applyProgramStatus(*status, *frame->workspaceID, *frame->surfaceID,
                                           *frame->payload);
                    }
                    signal->fire();
                }
            } catch (const CmuxError& error) {
                failure = error;
            } catch (const std::exception& error) {
                // Cancellation has to leave the endless loop. Stored as a failure, it would lead
                // to another subscription instead.
                rethrowIfCancellation(error);
                failure = CmuxError(std::string("cmux event stream: ") + error.what());
            }
        }
        // The stream ended without an error. A fresh list shows whether the app is still there.
        if (!failure) {
            signal->fire();
            co_await sleep(shared->timing.resubscribe);
            continue;
        }
        std::string text = failure->description();
        if (lastProblem != text) {
            shared->log.error("%{public}s", text);
        }
        lastProblem = text;
        // With nobody listening there is no signal from here, so the ticker alone keeps the list
        // requests going until a subscription succeeds.
        if (failure->appAbsent()) {
            co_await sleep(shared->timing.absentRetry);
        } else {
            signal->fire();
            co_await sleep(shared->timing.resubscribe);
        }
    }
}

// Sleeps before the first signal, since the readings loop fires one itself at the start.
Awaitable<void> cmuxTicker(std::chrono::steady_clock::duration every,
                           std::shared_ptr<ChangeSignal> signal) {
    for (;;) {
        co_await sleep(every);
        signal->fire();
    }
}

bool isOffline(const Reading<Workspace>& reading) {
    return std::holds_alternative<Reading<Workspace>::Offline>(reading.value);
}

// Waits for the signal that the listener, the ticker and its own first call fire, lists the
// workspaces, joins them with the reported program states and pushes the result when it differs
// from the last one.
Awaitable<void> cmuxReadingsLoop(std::shared_ptr<Shared> shared,
                                 Stream<Reading<Workspace>>::Sink sink) {
    auto executor = co_await asio::this_coro::executor;
    // Shared pointers, because the listener and the ticker hold the same objects in coroutines of
    // their own.
    auto status = std::make_shared<ProgramStatus>();
    auto signal = std::make_shared<ChangeSignal>(executor);
    ChildTasks children;
    children.tasks.push_back(
        Task<void>::spawn(executor, cmuxEventListener(shared, status, signal)));
    children.tasks.push_back(
        Task<void>::spawn(executor, cmuxTicker(shared->timing.ticker, signal)));
    CmuxClient client(shared->app.socketPath, shared->timing.requestTimeoutSeconds);
    // Makes the first reading follow one coalescing pause, 200 ms by default, rather than the
    // first tick after 10 s.
    signal->fire();
    std::optional<Reading<Workspace>> previous;
    for (;;) {
        co_await signal->wakeup();
        co_await sleep(shared->timing.coalescing);
        // Cleared after the pause and before the request: signals from the pause are covered by
        // this list, while one fired during the request stays pending and causes another list.
        signal->clearPending();
        // A copy taken before the request, so that events arriving while it is awaited cannot
        // change the states halfway through building the items.
        auto states = status->byWorkspace();
        Reading<Workspace> reading = Reading<Workspace>::offline();
        std::string problem;
        try {
            auto listed = co_await CmuxAdapter::refreshList(*shared, client);
            std::vector<Workspace> items;
            for (const auto& raw : listed) {
                auto found = states.find(raw.id);
                items.push_back(CmuxAdapter::workspaceFromRaw(
                    raw, found != states.end() ? found->second : std::set<std::string>{}));
            }
            reading = Reading<Workspace>::online(std::move(items));
        } catch (const CmuxError& error) {
            // Kept apart from the reading because the offline reading carries no text and the log
            // line below needs one.
            problem = error.description();
            reading = error.appAbsent() ? Reading<Workspace>::offline()
                                        : Reading<Workspace>::failed(problem);
        } catch (const std::exception& error) {
            rethrowIfCancellation(error);
            problem = error.what();
            reading = Reading<Workspace>::failed(problem);
        }
        // An unchanged reading is neither pushed nor logged, so a failure that repeats with the
        // same text gives one log line. The first reading has no predecessor and always passes.
        if (previous && *previous == reading) {
            continue;
        }
        if (!std::holds_alternative<Reading<Workspace>::Online>(reading.value)) {
            shared->log.error("cmux: %{public}s", problem);
        }
        // Equal readings have been skipped above, so an offline predecessor here means that the
        // state has changed.
        if (previous && isOffline(*previous)) {
            shared->log.info("cmux is back");
        }
        // Pushed before the move on the next line, which leaves the reading without its value.
        sink.push(reading);
        previous = std::move(reading);
    }
}

} // namespace

// The coroutine captures the shared state and not the adapter, so a stream can go on after the
// adapter is destroyed.
Stream<Reading<Workspace>> CmuxAdapter::readings() {
    auto shared = shared_;
    return Stream<Reading<Workspace>>(
        executor_, [shared](Stream<Reading<Workspace>>::Sink sink) -> Awaitable<void> {
            co_await cmuxReadingsLoop(shared, sink);
        });
}

} // namespace quorvane

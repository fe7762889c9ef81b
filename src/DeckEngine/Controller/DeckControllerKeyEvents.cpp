// Key downs, ups and cancels from the phones, turned into runs of the keys' action lists.
#include "DeckEngine/Controller/DeckController.h"

namespace quorvane {

// A press counts only if its key starts with the current prefix(); the rest is the id that the
// phone's bindings are looked up by. With a prefix of "g1/", "g1/back" is looked up as "back".
// Another prefix, an unknown phone or an unbound id returns an empty task and records nothing, so
// the matching release finds nothing either.
Task<void> DeckController::keyDown(const PhoneKey& pressed, Clock::time_point at) {
    std::string generation = prefix();
    if (!pressed.key.starts_with(generation)) {
        return {};
    }
    std::string proper = pressed.key.substr(generation.size());
    auto state = phones_.find(pressed.phone);
    if (state == phones_.end()) {
        return {};
    }
    auto bound = state->second.bindings.find(proper);
    if (bound == state->second.bindings.end()) {
        return {};
    }
    // The binding of this press, down to its release.
    KeyBinding binding = bound->second;
    // Fixes the tool at press time: the release uses this same binding, so its actions keep this
    // tool even if workspacesPlugin_ changes while the key is held.
    if (!binding.tool) {
        binding.tool = workspacesPlugin_;
    }
    state->second.lastPress = at;
    Task<void> down;
    if (!binding.down.empty()) {
        down = start(binding.down, proper, pressed.phone, binding, Task<void>{});
    }
    // Held goes in under the full id, prefix included, because keyUp and keyCancel search by it. A
    // second down without a release replaces the first and restarts its hold time.
    state->second.held.insert_or_assign(pressed.key, Held{proper, std::move(binding), at, down});
    return down;
}

// Taking removes the entry, so a repeated up or a cancel after an up runs nothing. lastPress moves
// only when `at` is given, which a cancel does not do.
std::optional<DeckController::Held> DeckController::takeHeld(const PhoneKey& key,
                                                             std::optional<Clock::time_point> at) {
    auto state = phones_.find(key.phone);
    if (state == phones_.end()) {
        return std::nullopt;
    }
    auto entry = state->second.held.find(key.key);
    if (entry == state->second.held.end()) {
        return std::nullopt;
    }
    Held held = std::move(entry->second);
    state->second.held.erase(entry);
    if (at) {
        state->second.lastPress = *at;
    }
    return held;
}

// The release is matched by the id it was pressed with, not by the current prefix(), so a change
// of prefix in between does not lose it.
Task<void> DeckController::keyUp(const PhoneKey& released, Clock::time_point at) {
    std::optional<Held> taken = takeHeld(released, at);
    if (!taken) {
        return {};
    }
    Held& held = *taken;
    // Exactly holdTime already counts as a hold. Without hold actions, a long press runs the press
    // list.
    bool hold = at - held.at >= holdTime && !held.binding.hold.empty();
    std::vector<Action> actions = hold ? held.binding.hold : held.binding.press;
    actions.insert(actions.end(), held.binding.up.begin(), held.binding.up.end());
    if (actions.empty()) {
        return {};
    }
    return start(std::move(actions), held.key, released.phone, std::move(held.binding),
                 std::move(held.down));
}

// A cancel runs neither press nor hold, but still the up actions, so that what down began can be
// ended.
Task<void> DeckController::keyCancel(const PhoneKey& cancelled) {
    std::optional<Held> taken = takeHeld(cancelled, std::nullopt);
    if (!taken) {
        return {};
    }
    Held& held = *taken;
    if (held.binding.up.empty()) {
        return {};
    }
    std::vector<Action> actions = held.binding.up;
    return start(std::move(actions), held.key, cancelled.phone, std::move(held.binding),
                 std::move(held.down));
}

Task<void> DeckController::start(std::vector<Action> actions, std::optional<std::string> key,
                                 std::optional<std::string> phone, KeyBinding binding,
                                 Task<void> wait) {
    Awaitable<void> body = runInTask(std::move(actions), std::move(key), std::move(phone),
                                     std::move(binding), std::move(wait));
    // Finished tasks are dropped here, at the next start, so tasks_ does not grow with each press.
    std::erase_if(tasks_, [](const Task<void>& task) { return task.done(); });
    tasks_.push_back(Task<void>::spawn(executor_, std::move(body)));
    return tasks_.back();
}

// The parameters are taken by value because the coroutine outlives the call that started it.
Awaitable<void> DeckController::runInTask(std::vector<Action> actions,
                                          std::optional<std::string> key,
                                          std::optional<std::string> phone, KeyBinding binding,
                                          Task<void> wait) {
    // Waiting keeps the release's actions behind those of the down; an empty task means there was
    // no down list.
    if (wait) {
        std::exception_ptr ignored;
        try {
            co_await wait.join();
        } catch (...) {
            // The down task reports its own failures; only the wait matters here.
            ignored = std::current_exception();
        }
    }
    std::exception_ptr failure;
    try {
        co_await performActions(std::move(actions), key, std::move(phone), std::move(binding));
    } catch (...) {
        failure = std::current_exception();
    }
    // A cancelled run ends quietly; other failures reach actionsFailed, which is why `key` was
    // copied, not moved, into performActions.
    if (failure && !isCancellation(failure)) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            actionsFailed(key, error);
        } catch (...) {
            actionsFailed(key, std::runtime_error("an unknown error"));
        }
    }
}

} // namespace quorvane

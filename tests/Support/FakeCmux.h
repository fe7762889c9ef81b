#pragma once

// A fake cmux control socket: lists the workspaces it is given, answers the actions, takes
// "events.stream" subscriptions and pushes event frames to them. Requests of a method can be
// scripted to get other answers (errors, stalls, closed connections), in order.
#include "Support/FakeLineServer.h"

#include <set>

namespace quorvane::testing {

class FakeCmux : public FakeLineServerCalls<FakeCmux> {
public:
    explicit FakeCmux(std::filesystem::path path)
        : server_(std::move(path),
                  [this](const FakeLineServer::Request& request) { return answer(request); }) {}

    FakeLineServer& server() { return server_; }

    // The "workspaces" of the list's result.
    void setWorkspaces(nlohmann::json workspaces) {
        std::lock_guard guard(lock_);
        workspaces_ = std::move(workspaces);
    }

    // Sends a line to every open subscription; gives how many got it.
    int sendEventLine(const std::string& line) {
        int sent = 0;
        for (int connection : subscribers()) {
            if (server_.send(connection, line)) {
                ++sent;
            }
        }
        return sent;
    }
    int sendEvent(const nlohmann::json& frame) { return sendEventLine(frame.dump()); }

    // The connections that subscribed and are still open.
    std::vector<int> subscribers() {
        std::set<int> subscribed;
        {
            std::lock_guard guard(lock_);
            subscribed = subscribers_;
        }
        std::vector<int> open;
        for (int connection : subscribed) {
            if (server_.isOpen(connection)) {
                open.push_back(connection);
            }
        }
        return open;
    }

    // Closes the subscriptions from cmux's side.
    void closeEvents() {
        for (int connection : subscribers()) {
            server_.close(connection);
        }
    }

private:
    Answer answer(const FakeLineServer::Request& request) {
        std::string method = request.method();
        std::lock_guard guard(lock_);
        nlohmann::json reply;
        if (method == "events.stream") {
            subscribers_.insert(request.connection);
            return {};
        } else if (method == "mobile.workspace.list") {
            reply = {{"ok", true}, {"result", {{"workspaces", workspaces_}}}};
        } else if (method == "workspace.select" || method == "window.focus") {
            reply = {{"ok", true}, {"result", nlohmann::json::object()}};
        } else if (method == "workspace.create") {
            reply = {{"ok", true}, {"result", {{"workspace_id", "created"}}}};
        } else {
            reply = {{"ok", false},
                     {"error", {{"code", "method_not_found"}, {"message", "unknown method"}}}};
        }
        return Answer{{reply.dump()}};
    }

    std::mutex lock_;
    nlohmann::json workspaces_ = nlohmann::json::array();
    std::set<int> subscribers_;
    FakeLineServer server_;
};

} // namespace quorvane::testing

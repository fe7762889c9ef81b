#pragma once

// A fake herdr control socket: answers "session.snapshot" with the snapshot it is given,
// "pane.process_info" with the shell pid set for the pane (an error for other panes), and the
// actions with an empty result. Requests of a method can be scripted to get other answers.
#include "Support/FakeLineServer.h"

namespace quorvane::testing {

class FakeHerdr : public FakeLineServerCalls<FakeHerdr> {
public:
    explicit FakeHerdr(std::filesystem::path path)
        : server_(std::move(path),
                  [this](const FakeLineServer::Request& request) { return answer(request); }) {}

    FakeLineServer& server() { return server_; }

    // The "snapshot" of the snapshot's result.
    void setSnapshot(nlohmann::json snapshot) {
        std::lock_guard guard(lock_);
        snapshot_ = std::move(snapshot);
    }

    void setShellPID(const std::string& pane, int pid) {
        std::lock_guard guard(lock_);
        shells_[pane] = pid;
    }

private:
    Answer answer(const FakeLineServer::Request& request) {
        std::string method = request.method();
        std::lock_guard guard(lock_);
        nlohmann::json reply;
        if (method == "session.snapshot") {
            reply = {{"id", request.json["id"]}, {"result", {{"snapshot", snapshot_}}}};
        } else if (method == "pane.process_info") {
            auto pane = request.json["params"].value("pane_id", "");
            if (auto shell = shells_.find(pane); shell != shells_.end()) {
                reply = {{"result", {{"process_info", {{"shell_pid", shell->second}}}}}};
            } else {
                reply = {{"error", {{"code", "not_found"}, {"message", "no pane " + pane}}}};
            }
        } else if (method == "workspace.focus" || method == "pane.focus" ||
                   method == "workspace.create") {
            reply = {{"result", nlohmann::json::object()}};
        } else {
            reply = {{"error", {{"code", "unknown_method"}}}};
        }
        return Answer{{reply.dump()}};
    }

    std::mutex lock_;
    nlohmann::json snapshot_ = {{"workspaces", nlohmann::json::array()},
                                {"panes", nlohmann::json::array()},
                                {"layouts", nlohmann::json::array()}};
    std::map<std::string, int> shells_;
    FakeLineServer server_;
};

} // namespace quorvane::testing

#pragma once

#include "Workspaces/ToolWorkspace.h"

#include <chrono>
#include <string>
#include <variant>
#include <vector>

namespace quorvane {

// The outcome of one poll of a tool.
template <class T> struct Reading {
    // The tool answered; its items in the tool's order (possibly none).
    struct Online {
        std::vector<T> items;
        bool operator==(const Online&) const = default;
    };
    // The tool is there but the poll failed; one sentence for the user.
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    // The tool is not there.
    struct Offline {
        bool operator==(const Offline&) const = default;
    };

    std::variant<Online, Failed, Offline> value;

    static Reading online(std::vector<T> items) { return {Online{std::move(items)}}; }
    static Reading failed(std::string message) { return {Failed{std::move(message)}}; }
    static Reading offline() { return {Offline{}}; }

    bool operator==(const Reading&) const = default;
};

// One timestamped poll result of a terminal source.
struct ToolRead {
    Reading<ToolWorkspace> reading;
    std::chrono::system_clock::time_point at;

    bool operator==(const ToolRead&) const = default;
};

} // namespace quorvane

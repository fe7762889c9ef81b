#pragma once

#include <string>
#include <variant>
#include <vector>

namespace quorvane {

// One entry of the deck's plugins: a program of the deck's own, or a plugin turned off.
struct PluginSetting {
    struct Scheduled {
        // The program, then its arguments.
        std::vector<std::string> run;
        // Seconds between runs.
        double every = 0;
        bool operator==(const Scheduled&) const = default;
    };
    struct Off {
        bool operator==(const Off&) const = default;
    };

    std::variant<Scheduled, Off> value;

    static PluginSetting scheduled(std::vector<std::string> run, double every) {
        return {Scheduled{std::move(run), every}};
    }
    static PluginSetting off() { return {Off{}}; }

    bool operator==(const PluginSetting&) const = default;
};

} // namespace quorvane

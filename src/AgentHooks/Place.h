#pragma once

#include "Desktop/AppRef.h"

#include <string>
#include <variant>

namespace quorvane {

// Where an agent runs.
struct Place {
    // A terminal tool reads the agent's terminal: "rex", "tmux" or "herdr".
    struct Reader {
        std::string tool;
        bool operator==(const Reader&) const = default;
    };
    // The agent runs inside this application.
    struct App {
        AppRef app;
        bool operator==(const App&) const = default;
    };
    // No place could be found.
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };

    std::variant<Reader, App, Unknown> value;

    static Place reader(std::string tool) { return {Reader{std::move(tool)}}; }
    static Place app(AppRef app) { return {App{std::move(app)}}; }
    static Place unknown() { return {Unknown{}}; }

    bool operator==(const Place&) const = default;
};

} // namespace quorvane

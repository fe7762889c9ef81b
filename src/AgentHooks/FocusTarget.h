#pragma once

#include <string>
#include <variant>

namespace quorvane {

// How to bring an agent workspace that runs outside the terminal tools to the front.
struct FocusTarget {
    // Open this folder with the application of this bundle id.
    struct Folder {
        std::string bundleID;
        std::string path;
        bool operator==(const Folder&) const = default;
    };
    // Open this link.
    struct Url {
        std::string link;
        bool operator==(const Url&) const = default;
    };
    // Activate the application of this bundle id.
    struct App {
        std::string bundleID;
        bool operator==(const App&) const = default;
    };

    std::variant<Folder, Url, App> value;

    static FocusTarget folder(std::string bundleID, std::string path) {
        return {Folder{std::move(bundleID), std::move(path)}};
    }
    static FocusTarget url(std::string link) { return {Url{std::move(link)}}; }
    static FocusTarget app(std::string bundleID) { return {App{std::move(bundleID)}}; }

    bool operator==(const FocusTarget&) const = default;
};

} // namespace quorvane

#pragma once

// The one QApplication of a UI test process, offscreen unless a platform is set. The offscreen
// screen is 1440 by 1000 pixels, as a laptop's, so that the windows fit their content.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace quorvane::testing {

inline QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "quorvane-tests";
    static char* argv[] = {name, nullptr};
    std::filesystem::path screens;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        screens = std::filesystem::temp_directory_path() /
                  ("quorvane-offscreen-" + std::to_string(::getpid()) + ".json");
        std::ofstream(screens) << R"({"screens": [{"name": "screen", "x": 0, "y": 0,
            "width": 1440, "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        std::string platform = "offscreen:configfile=" + screens.string();
        ::setenv("QT_QPA_PLATFORM", platform.c_str(), 0);
    }
    // Never destroyed: at exit Qt's own statics are gone before a static application would be.
    static QApplication* app = new QApplication(argc, argv);
    if (!screens.empty()) {
        std::error_code ignored;
        std::filesystem::remove(screens, ignored);
    }
    return *app;
}

} // namespace quorvane::testing

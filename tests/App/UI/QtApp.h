#pragma once

// The one QApplication of a UI test process, offscreen unless a platform is set.
#include <QApplication>
#include <cstdlib>

namespace quorvane::testing {

inline QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "quorvane-tests";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never destroyed: at exit Qt's own statics are gone before a static application would be.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace quorvane::testing

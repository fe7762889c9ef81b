#include "App/UI/ShowInFront.h"

#include <QGuiApplication>
#include <QScreen>

namespace quorvane::ui {

namespace {

// Moves a window to the middle of the primary screen's free area.
void centerOnScreen(QWidget& window) {
    if (auto* screen = QGuiApplication::primaryScreen()) {
        auto area = screen->availableGeometry();
        window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
    }
}

} // namespace

void showInFront(QWidget& window, bool& placed, const std::function<void()>& fit) {
    if (window.isHidden()) {
        fit();
        if (!placed) {
            placed = true;
            centerOnScreen(window);
        }
        window.show();
    }
    window.raise();
    window.activateWindow();
}

} // namespace quorvane::ui

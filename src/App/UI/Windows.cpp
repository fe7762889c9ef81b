/*
 * Runs the tray icon and windows on the calling thread. `runWindows` first checks for a display,
 * then makes the application, checks for a tray, builds the windows and the icon, hands out the
 * link and enters the event loop. States sent through the link are queued onto this thread, where
 * `Windows::show` passes them to the menu and both windows.
 */
#include "App/UI/Windows.h"

#include "App/UI/PairingWindow.h"
#include "App/UI/SettingsWindow.h"
#include "App/UI/StatusMenu.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <X11/Xlib.h>
#include <cstdlib>

namespace quorvane::ui {

namespace {

const Log log("app");

// Whether Qt can open its display: a platform chosen by QT_QPA_PLATFORM, a Wayland display,
// or an X display that answers. Qt ends the process when it cannot open one.
bool hasDisplay() {
    // An explicitly chosen platform is accepted without a probe, since some, such as "offscreen",
    // need no display.
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform && *platform) {
        return true;
    }
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        return false;
    }
    // A set DISPLAY may name a server that is gone, so a real connection is tried; it is closed
    // again because Qt opens its own.
    Display* connection = XOpenDisplay(nullptr);
    if (!connection) {
        return false;
    }
    XCloseDisplay(connection);
    return true;
}

} // namespace

// Each part gets its own copy of the actions. The quit handler also copies what it needs, as
// `setup` ends with this constructor, and it tells the core before it stops the event loop.
Windows::Windows(Setup setup) {
    menu_ = std::make_unique<StatusMenu>(
        setup.actions, StatusMenu::Openers{.pairing = [this] { openPairing(); },
                                           .settings = [this] { openSettings(); },
                                           .quit =
                                               [actions = setup.actions, quit = setup.quit] {
                                                   if (actions.quit) {
                                                       actions.quit();
                                                   }
                                                   if (quit) {
                                                       quit();
                                                   }
                                               }});
    pairing_ = std::make_unique<PairingWindow>(setup.actions);
    settings_ = std::make_unique<SettingsWindow>(
        SettingsWindow::Setup{.actions = setup.actions, .home = setup.home});
}

// Defined here, where the three window types are complete, because the header only declares them
// and `unique_ptr` needs the full type to delete.
Windows::~Windows() = default;

void Windows::show(const BridgeState& state) {
    menu_->show(state);
    pairing_->showState(state);
    settings_->showState(state);
}

void Windows::openPairing() {
    pairing_->open();
}

void Windows::openSettings() {
    settings_->open();
}

// Draws the picture afresh at each size instead of scaling one bitmap. Coordinates are in
// sixteenths of the side: at 32 pixels `unit` is 2, so the backing is 30 pixels wide with a margin
// of 1.
QIcon menuBarIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        double unit = size / 16.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x3A, 0x3A, 0x3C));
        painter.drawRoundedRect(QRectF(0.5 * unit, 0.5 * unit, 15 * unit, 15 * unit), 3 * unit,
                                3 * unit);
        const QColor keys[] = {QColor(0x34, 0xC7, 0x59), QColor(0xFF, 0x95, 0x00),
                               QColor(0xF2, 0xF2, 0xF7), QColor(0x0A, 0x84, 0xFF)};
        // The column is `i % 2` and the row `i / 2`. Key 3 starts at 2.5 + 5.75 = 8.25 units both
        // ways and ends at 13.5, leaving the same 2.5 margin as key 0.
        for (int i = 0; i < 4; ++i) {
            painter.setBrush(keys[i]);
            painter.drawRoundedRect(QRectF((2.5 + (i % 2) * 5.75) * unit,
                                           (2.5 + (i / 2) * 5.75) * unit, 5.25 * unit, 5.25 * unit),
                                    1.3 * unit, 1.3 * unit);
        }
        // Painting must end before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

std::optional<int> runWindows(int argc, char** argv, WindowsRun run) {
    if (!hasDisplay()) {
        log.notice("No display: Quorvane runs without its menu and windows.");
        return std::nullopt;
    }
    // QApplication keeps a reference to the count, which must stay valid for as long as the
    // application lives.
    static int args = 0;
    args = argc;
    QApplication app(args, argv);
    app.setApplicationName("Quorvane");
    // The app lives in the tray, so closing its last window must not end the event loop.
    app.setQuitOnLastWindowClosed(false);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        log.notice("No system tray: Quorvane runs without its menu and windows.");
        return std::nullopt;
    }
    Windows windows(
        {.actions = run.actions, .home = paths::home(), .quit = [] { QCoreApplication::quit(); }});
    QSystemTrayIcon tray(menuBarIcon());
    tray.setToolTip("Quorvane");
    // The tray icon does not own its menu. `windows` is declared before `tray` and so is destroyed
    // after it.
    tray.setContextMenu(windows.menu().menu());
    // A click opens the menu too, as a menu-bar item does.
    QObject::connect(&tray, &QSystemTrayIcon::activated, &windows,
                     [&windows](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) {
                             windows.menu().menu()->popup(QCursor::pos());
                         }
                     });
    tray.show();
    if (run.ready) {
        QPointer<QObject> target(&windows);
        // Always queued, even from the UI thread: what `ready` posts waits until the event loop
        // runs. `windows` is the receiver, and Qt discards calls still queued for a destroyed
        // receiver, so the lambdas' reference to it is not used after its end.
        auto post = [target](std::function<void()> f) {
            if (!target.isNull()) {
                QMetaObject::invokeMethod(target.data(), std::move(f), Qt::QueuedConnection);
            }
        };
        run.ready(WindowsLink{
            .deliver =
                [post, &windows](BridgeState state) {
                    post([&windows, state = std::move(state)] { windows.show(state); });
                },
            .openSettings = [post, &windows] { post([&windows] { windows.openSettings(); }); },
            .post = post,
        });
    }
    return app.exec();
}

} // namespace quorvane::ui

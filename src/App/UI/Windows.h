#pragma once

#include "App/BridgeActions.h"
#include "App/BridgeState.h"

#include <QIcon>
#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QSystemTrayIcon;

namespace quorvane::ui {

class PairingWindow;
class SettingsWindow;
class StatusMenu;

// The windows of the app on the UI thread: the tray menu, the pairing window and the settings
// window, all following the last state delivered.
class Windows : public QObject {
public:
    struct Setup {
        BridgeActions actions;
        std::filesystem::path home;
        // Ends the UI's event loop; the core was told by actions.quit first.
        std::function<void()> quit;
    };

    explicit Windows(Setup setup);
    ~Windows() override;

    void show(const BridgeState& state);
    void openPairing();
    void openSettings();

    StatusMenu& menu() const { return *menu_; }
    PairingWindow& pairing() const { return *pairing_; }
    SettingsWindow& settings() const { return *settings_; }

private:
    std::unique_ptr<StatusMenu> menu_;
    std::unique_ptr<PairingWindow> pairing_;
    std::unique_ptr<SettingsWindow> settings_;
};

// What the core's side may call on the windows, from any thread.
struct WindowsLink {
    // Hands the windows a new state (a queued call onto the UI thread).
    std::function<void(BridgeState state)> deliver;
    // Opens the settings window.
    std::function<void()> openSettings;
    // Runs a function on the UI thread.
    std::function<void(std::function<void()> f)> post;
};

struct WindowsRun {
    BridgeActions actions;
    // Called on the UI thread once the tray icon shows, before the event loop runs.
    std::function<void(WindowsLink link)> ready;
};

// Runs the tray icon and the windows on this thread (the process's main thread) until the
// menu's Quit. Without a display, or without a system tray, it says so once in the log and
// returns none at once, so that the app runs headless; otherwise the event loop's exit code.
std::optional<int> runWindows(int argc, char** argv, WindowsRun run);

// The tray icon's picture: a small deck of keys.
QIcon menuBarIcon();

} // namespace quorvane::ui

#pragma once

#include "App/BridgeActions.h"
#include "App/BridgeState.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;

namespace quorvane::ui {

// The tray icon's menu: the deck's tool, the phone link and its phones, pairing, the deck
// file's and the plugins' state, settings and quit. It keeps its items and changes them in
// place as new states arrive, so an open menu updates while it is open.
class StatusMenu : public QObject {
public:
    // What the menu opens; given by the windows' owner.
    struct Openers {
        std::function<void()> pairing;
        std::function<void()> settings;
        std::function<void()> quit;
    };

    StatusMenu(BridgeActions actions, Openers openers, QObject* parent = nullptr);
    ~StatusMenu() override;

    QMenu* menu() const { return menu_.get(); }
    void show(const BridgeState& state);

    // The items by role, for the tray and for tests.
    QMenu* toolPicker() const { return toolPicker_; }
    QMenu* forgetMenu() const { return forget_; }
    QMenu* pluginsMenu() const { return plugins_; }
    QAction* pairItem() const { return pair_; }
    QAction* retryItem() const { return retry_; }
    QAction* settingsItem() const { return settings_; }
    QAction* quitItem() const { return quit_; }

private:
    void showTools(const BridgeState& state);
    void showPhoneLines(const std::vector<std::string>& lines);

    BridgeActions actions_;
    Openers openers_;
    std::unique_ptr<QMenu> menu_;
    QMenu* toolPicker_ = nullptr;
    QActionGroup* toolGroup_ = nullptr;
    std::vector<QAction*> phoneLines_;
    QAction* pair_ = nullptr;
    QAction* revoked_ = nullptr;
    QAction* retry_ = nullptr;
    QMenu* forget_ = nullptr;
    QAction* deckFile_ = nullptr;
    QMenu* plugins_ = nullptr;
    QAction* settings_ = nullptr;
    QAction* quit_ = nullptr;
    std::optional<BridgeState> shown_;
};

} // namespace quorvane::ui

/*
 * Builds the tray menu once, then rewrites its titles, visibility and submenus from each new
 * state. The constructor lays down the fixed items in display order and shows a default state;
 * later calls to `show` refresh the tool picker, the phone lines and the optional items. Clicks
 * leave through `actions_` and `openers_`, whose callbacks may be empty and are tested before each
 * call.
 */
#include "App/UI/StatusMenu.h"

#include "App/ToolStatus.h"
#include "App/UI/MenuTexts.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>

namespace quorvane::ui {

namespace {

// A data text as a menu item's title: an ampersand is no mnemonic there.
QString q(const std::string& text) {
    // "R&D" becomes "R&&D", which the menu draws as "R&D"; a single ampersand would vanish and
    // underline the D.
    return QString::fromStdString(text).replace('&', "&&");
}

// A disabled item serves as a line to read. The menu owns it; the pointer is returned for callers
// that hide it later.
QAction* plainText(QMenu* menu, const QString& text) {
    auto* action = menu->addAction(text);
    action->setEnabled(false);
    return action;
}

} // namespace

StatusMenu::StatusMenu(BridgeActions actions, Openers openers, QObject* parent)
    : QObject(parent), actions_(std::move(actions)), openers_(std::move(openers)),
      menu_(std::make_unique<QMenu>()) {
    toolPicker_ = menu_->addMenu(QString());
    toolGroup_ = new QActionGroup(toolPicker_);
    toolGroup_->setExclusive(true);
    menu_->addSeparator();
    pair_ = menu_->addAction("Pair a Phone\u2026", [this] {
        if (openers_.pairing) {
            openers_.pairing();
        }
    });
    revoked_ =
        plainText(menu_.get(), "Phone access revoked. Couldn\u2019t update the pairing file.");
    retry_ = menu_->addAction("Retry Saving Pairings", [this] {
        if (actions_.retryPairingSave) {
            actions_.retryPairingSave();
        }
    });
    // `addMenu` takes no ownership of an existing menu, so the parent given here is what deletes
    // it.
    forget_ = new QMenu("Forget a Phone", menu_.get());
    menu_->addMenu(forget_);
    menu_->addSeparator();
    deckFile_ = plainText(menu_.get(), "deck.json didn't load: see deck.status.json");
    plugins_ = new QMenu("Your Plugins", menu_.get());
    menu_->addMenu(plugins_);
    settings_ = menu_->addAction("Settings\u2026", [this] {
        if (openers_.settings) {
            openers_.settings();
        }
    });
    settings_->setShortcut(QKeySequence("Ctrl+,"));
    quit_ = menu_->addAction("Quit Quorvane", [this] {
        if (openers_.quit) {
            openers_.quit();
        }
    });
    quit_->setShortcut(QKeySequence("Ctrl+Q"));
    // `shown_` is still empty, so this call is not skipped: it titles the picker and hides what
    // does not apply before a real state arrives.
    show(BridgeState{});
}

StatusMenu::~StatusMenu() = default;

void StatusMenu::show(const BridgeState& state) {
    // An equal state must not rebuild the submenus, which would replace items under an open menu.
    if (shown_ && *shown_ == state) {
        return;
    }
    shown_ = state;
    showTools(state);

    std::vector<std::string> lines;
    // One source wins: a server problem hides the listener's message, and either hides the phones.
    // With neither, two paired phones of which one is connected give one line.
    if (state.serverProblem) {
        lines.push_back(*state.serverProblem);
    } else if (auto message = state.listenerState.message()) {
        lines.push_back(*message);
    } else {
        for (const auto& phone : state.pairedPhones) {
            if (phone.connected) {
                lines.push_back(phone.name + " connected");
            }
        }
        if (lines.empty()) {
            lines.push_back("No phone connected");
        }
    }
    showPhoneLines(lines);
    pair_->setEnabled(state.listenerState.kind == ListenerState::Kind::ready);
    revoked_->setVisible(state.needsPairingSave);
    retry_->setVisible(state.needsPairingSave);

    forget_->clear();
    for (const auto& phone : state.pairedPhones) {
        // The id is copied into the handler because `phone` refers into a state that may be gone
        // by the time of the click.
        forget_->addAction(q(phoneMenuText(phone)), [this, id = phone.id] {
            if (actions_.forgetPhone) {
                actions_.forgetPhone(id);
            }
        });
    }
    forget_->menuAction()->setVisible(!state.pairedPhones.empty());

    deckFile_->setVisible(!state.deckFileLoaded);
    plugins_->clear();
    for (const auto& line : state.pluginLines) {
        plainText(plugins_, q(line));
    }
    plugins_->menuAction()->setVisible(!state.pluginLines.empty());
}

void StatusMenu::showTools(const BridgeState& state) {
    toolPicker_->setTitle(q(deckShowsLabel(state)));
    // Clearing deletes the old actions, and a deleted action leaves its group, so `toolGroup_`
    // holds just the current ones.
    toolPicker_->clear();
    auto add = [this](const QString& text, std::optional<std::string> name, bool selected) {
        auto* action = toolPicker_->addAction(text);
        action->setCheckable(true);
        action->setChecked(selected);
        toolGroup_->addAction(action);
        // `triggered` comes from the user's choice, not from `setChecked`, so a rebuild never
        // calls `choose`.
        connect(action, &QAction::triggered, this, [this, name = std::move(name)] {
            if (actions_.choose) {
                actions_.choose(name);
            }
        });
    };
    add("Automatic", std::nullopt, !state.chosen);
    for (const auto& tool : state.tools) {
        // An empty `chosen` equals no name, leaving "Automatic" checked; a chosen name that is
        // absent from `tools` leaves nothing checked.
        add(q(toolMenuText(tool)), tool.name, state.chosen == tool.name);
    }
}

void StatusMenu::showPhoneLines(const std::vector<std::string>& lines) {
    // The lines sit between the first separator and "Pair a Phone…"; their actions are kept
    // and retitled so that an open menu keeps its place.
    while (phoneLines_.size() > lines.size()) {
        // `removeAction` only detaches the item, hence the delete. Going from three lines to one
        // drops the last two and retitles the first.
        menu_->removeAction(phoneLines_.back());
        delete phoneLines_.back();
        phoneLines_.pop_back();
    }
    while (phoneLines_.size() < lines.size()) {
        auto* action = new QAction(menu_.get());
        action->setEnabled(false);
        // Each new line goes directly above `pair_`, so the vector's order matches the menu's.
        menu_->insertAction(pair_, action);
        phoneLines_.push_back(action);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        phoneLines_[i]->setText(q(lines[i]));
    }
}

} // namespace quorvane::ui

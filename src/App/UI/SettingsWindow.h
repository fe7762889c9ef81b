#pragma once

#include "App/BridgeActions.h"
#include "App/BridgeState.h"
#include "App/SkillInstaller.h"
#include "App/StartAtLogin.h"

#include <QWidget>
#include <array>
#include <filesystem>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace quorvane::ui {

class LayoutPicker;

// The settings window: the deck's source, layout, haptics and elsewhere keys (edits of
// deck.json through the core), the agents' hooks, the agent skill, start at login and the
// diagnostics text. Made once and kept: closing only hides it.
class SettingsWindow : public QWidget {
public:
    struct Setup {
        BridgeActions actions;
        // The home folder of the skill copies and the autostart entry.
        std::filesystem::path home;
        // What the autostart entry starts.
        std::filesystem::path executable = StartAtLogin::runningProgram();
    };

    explicit SettingsWindow(Setup setup, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // Shows the window, in front of other applications' windows.
    void open();
    // Shows `state`: the deck's settings and the agents' rows.
    void showState(const BridgeState& state);

    // "Fit to Screen" or "<c> × <r> Grid", each side clamped to 1...16.
    static std::string gridCaption(const DeckLayout& layout);

    // The controls, for the menu's owner and for tests.
    QGroupBox* deckSection() const { return deck_; }
    QComboBox* source() const { return source_; }
    QLabel* layoutValue() const { return layoutValue_; }
    LayoutPicker* layoutPicker() const { return picker_; }
    QAbstractButton* hapticsButton(DeckHaptics haptics) const;
    QCheckBox* elsewhere() const { return elsewhere_; }
    QLabel* elsewhereLine() const { return elsewhereLine_; }
    QLabel* deckFooter() const { return footer_; }
    QWidget* agentRows() const { return agents_; }
    QLabel* skillState() const { return skillInstalled_; }
    QPushButton* skillButton() const { return skillButton_; }
    QCheckBox* startAtLogin() const { return startAtLogin_; }
    QLabel* troubleshootingTitle() const { return troubleTitle_; }
    QPushButton* copyDiagnostics() const { return copy_; }
    void setCopyResult(std::optional<std::string> result);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildDeck(QVBoxLayout* form);
    void buildAgents(QVBoxLayout* form);
    void buildSkill(QVBoxLayout* form);
    void buildGeneral(QVBoxLayout* form);
    void showDeck(const BridgeState& state);
    void showAgents(const BridgeState& state);
    void showSkill();
    void setStartAtLogin(bool enabled);
    void copyDiagnosticsText();
    void fitHeight();

    BridgeActions actions_;
    SkillInstaller skill_;
    StartAtLogin login_;
    BridgeState state_;
    bool shownOnce_ = false;
    bool placed_ = false;

    QWidget* content_ = nullptr;
    QGroupBox* deck_ = nullptr;
    QComboBox* source_ = nullptr;
    QLabel* layoutValue_ = nullptr;
    LayoutPicker* picker_ = nullptr;
    QButtonGroup* haptics_ = nullptr;
    QCheckBox* elsewhere_ = nullptr;
    QLabel* elsewhereLine_ = nullptr;
    QLabel* footer_ = nullptr;
    QWidget* agents_ = nullptr;
    std::optional<BridgeState> agentsShown_;
    QLabel* skillInstalled_ = nullptr;
    QPushButton* skillButton_ = nullptr;
    QCheckBox* startAtLogin_ = nullptr;
    QLabel* troubleTitle_ = nullptr;
    QPushButton* copy_ = nullptr;
    std::optional<std::string> copyResult_;
    QTimer* copyTimer_ = nullptr;
};

} // namespace quorvane::ui

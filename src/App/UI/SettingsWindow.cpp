/*
 * Builds the settings form once and then keeps it in step with the bridge. State flows in through
 * showState, which stores it and refreshes the deck and agent rows; user changes flow out through
 * the optional callbacks in actions_, each checked before it is called. The skill and login rows
 * stand apart, since they work directly on skill_ and login_ and are first read in open. The
 * height is fitted again whenever the rows of a visible window may have changed.
 */
#include "App/UI/SettingsWindow.h"

#include "App/ToolStatus.h"
#include "App/UI/LayoutPicker.h"
#include "App/UI/MenuTexts.h"
#include "App/UI/ShowInFront.h"
#include "App/UI/UiThread.h"
#include "Platform/Log.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvane::ui {

namespace {

const Log log("app");

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Makes the muted, slightly smaller text used for hints and second lines. It wraps, so its height
// depends on the width it is given, which fitHeight has to take into account.
QLabel* secondary(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    auto font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    return label;
}

// A row of a title with an optional second line on the left and a control on the right.
QHBoxLayout* row(QVBoxLayout* into, QLabel* title, QLabel* second, QWidget* control) {
    auto* line = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title);
    if (second) {
        texts->addWidget(second);
    }
    // The stretch of 1 gives all spare width to the texts, which pushes the control to the right
    // edge.
    line->addLayout(texts, 1);
    if (control) {
        line->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    into->addLayout(line);
    return line;
}

// Brings the layouts of a widget and of everything in it up to date now, the innermost first:
// a layout otherwise learns of a change below it only once the event loop gets to it.
void settleLayouts(QWidget* widget) {
    for (auto* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A child that is a window of its own has its own size and does not affect the height
        // measured here.
        if (!child->isWindow()) {
            settleLayouts(child);
        }
    }
    if (auto* layout = widget->layout()) {
        // activate does nothing for a layout that still counts as up to date, so it is invalidated
        // first to force a new calculation.
        layout->invalidate();
        layout->activate();
    }
}

std::string capitalised(std::string_view text) {
    std::string out(text);
    if (!out.empty()) {
        // std::toupper is undefined for negative values other than EOF, and char may be signed,
        // hence the cast. Just the first byte changes, so this suits texts that begin with an
        // ASCII letter.
        out.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(out.front())));
    }
    return out;
}

} // namespace

SettingsWindow::SettingsWindow(Setup setup, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint),
      actions_(std::move(setup.actions)), skill_(setup.home),
      login_(setup.home, std::move(setup.executable)) {
    setWindowTitle("Quorvane Settings");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    // The build methods below use content_ as the parent of their group boxes, so it has to exist
    // before they run.
    content_ = new QWidget(scroll);
    auto* form = new QVBoxLayout(content_);
    form->setContentsMargins(16, 16, 16, 16);
    form->setSpacing(14);
    buildDeck(form);
    buildAgents(form);
    buildSkill(form);
    buildGeneral(form);
    // Takes up any height left over, so the groups stay together at the top instead of spreading
    // out.
    form->addStretch(1);
    scroll->setWidget(content_);
    setFixedWidth(460);

    copyTimer_ = new QTimer(this);
    copyTimer_->setSingleShot(true);
    connect(copyTimer_, &QTimer::timeout, this, [this] { setCopyResult(std::nullopt); });
    // Fills the rows from a default state, so that the form is complete before the bridge first
    // reports. It comes last because it touches widgets from several of the build methods.
    showState(BridgeState{});
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::buildDeck(QVBoxLayout* form) {
    deck_ = new QGroupBox("Deck", content_);
    auto* rows = new QVBoxLayout(deck_);
    source_ = new QComboBox(deck_);
    source_->setMinimumWidth(200);
    // activated is emitted for the user's choice and not when showDeck selects an entry, so an
    // update from the bridge is not sent back as a choice. The placeholder entry carries no data,
    // which the isValid check filters out.
    connect(source_, &QComboBox::activated, this, [this](int index) {
        auto name = source_->itemData(index);
        if (name.isValid() && actions_.choose) {
            actions_.choose(name.toString().toStdString());
        }
    });
    row(rows, new QLabel("Source", deck_), nullptr, source_);
    layoutValue_ = new QLabel(deck_);
    row(rows, new QLabel("Layout", deck_), nullptr, layoutValue_);

    LayoutPicker::Callbacks callbacks;
    // Reads state_ at the time of the call, so the picker judges a layout against the latest state
    // rather than the one from when it was built.
    callbacks.problem = [this](const DeckLayout& layout) { return state_.layoutProblem(layout); };
    callbacks.preview = [this](std::optional<DeckLayout> layout) {
        if (actions_.previewLayout) {
            actions_.previewLayout(std::move(layout));
        }
    };
    callbacks.choose = [this](DeckLayout layout, std::function<void(bool)> done) {
        if (!actions_.setDeckLayout) {
            // The picker gets an answer even when there is no action to save with.
            done(false);
            return;
        }
        actions_.setDeckLayout(layout, onThreadOf<bool>(this, [this, done](bool saved) {
                                   // The preview ends whether or not the save worked, and before
                                   // the picker hears the result. An empty layout is what ends a
                                   // preview throughout this class.
                                   if (actions_.previewLayout) {
                                       actions_.previewLayout(std::nullopt);
                                   }
                                   done(saved);
                               }));
    };
    picker_ = new LayoutPicker(std::move(callbacks), deck_);
    rows->addWidget(picker_);

    auto* segments = new QWidget(deck_);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    haptics_ = new QButtonGroup(this);
    haptics_->setExclusive(true);
    for (std::size_t i = 0; i < allDeckHaptics.size(); ++i) {
        auto* button =
            new QPushButton(q(capitalised(deckHapticsTexts.text(allDeckHaptics[i]))), segments);
        button->setCheckable(true);
        // The button's id is its index in allDeckHaptics. The click handler turns the id back into
        // a value, and hapticsButton goes the other way, so all three depend on the same order.
        haptics_->addButton(button, static_cast<int>(i));
        segmentRow->addWidget(button);
    }
    // Qt has already checked the clicked button by now. When the save fails, showDeck draws the
    // stored state again, which moves the check back. idClicked is not emitted for setChecked, so
    // that does not save again.
    connect(haptics_, &QButtonGroup::idClicked, this, [this](int id) {
        auto haptics = allDeckHaptics[static_cast<std::size_t>(id)];
        if (actions_.setDeckHaptics) {
            actions_.setDeckHaptics(haptics, onThreadOf<bool>(this, [this](bool saved) {
                                        if (!saved) {
                                            showDeck(state_);
                                        }
                                    }));
        }
    });
    row(rows, new QLabel("Key haptics", deck_), nullptr, segments);

    elsewhere_ = new QCheckBox(deck_);
    // clicked, unlike toggled, stays silent when showDeck calls setChecked, so just the user's own
    // clicks are saved. A failed save is undone by drawing state_ again.
    connect(elsewhere_, &QCheckBox::clicked, this, [this](bool shows) {
        if (actions_.setShowsElsewhere) {
            actions_.setShowsElsewhere(shows, onThreadOf<bool>(this, [this](bool saved) {
                                           if (!saved) {
                                               showDeck(state_);
                                           }
                                       }));
        }
    });
    elsewhereLine_ = secondary(QString(), deck_);
    row(rows, new QLabel("Agents in other tools", deck_), elsewhereLine_, elsewhere_);
    footer_ = secondary(QString(), deck_);
    rows->addWidget(footer_);
    form->addWidget(deck_);
}

void SettingsWindow::buildAgents(QVBoxLayout* form) {
    auto* box = new QGroupBox("Agents", content_);
    auto* rows = new QVBoxLayout(box);
    agents_ = new QWidget(box);
    // Installs itself as the layout of agents_. showAgents casts that layout back to QVBoxLayout,
    // so the type here and the cast there must change together.
    new QVBoxLayout(agents_);
    agents_->layout()->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(agents_);
    form->addWidget(box);
}

void SettingsWindow::buildSkill(QVBoxLayout* form) {
    auto* box = new QGroupBox("Agent Skill", content_);
    auto* rows = new QVBoxLayout(box);
    auto* control = new QWidget(box);
    auto* controlRow = new QHBoxLayout(control);
    controlRow->setContentsMargins(0, 0, 0, 0);
    skillInstalled_ = secondary("Installed", control);
    skillButton_ = new QPushButton("Install", control);
    controlRow->addWidget(skillInstalled_);
    controlRow->addWidget(skillButton_);
    connect(skillButton_, &QPushButton::clicked, this, [this] {
        try {
            // The label and button are swapped only after this returns. If it throws, the button
            // stays in place and the user can try again.
            skill_.installSkill();
            skillInstalled_->show();
            skillButton_->hide();
        } catch (const std::exception& failure) {
            log.error("Install Agent Skill: %{public}s", failure.what());
        }
    });
    row(rows, new QLabel("Quorvane skill", box),
        secondary("Lets your agents change the deck for you", box), control);
    form->addWidget(box);
}

void SettingsWindow::buildGeneral(QVBoxLayout* form) {
    auto* box = new QGroupBox("General", content_);
    auto* rows = new QVBoxLayout(box);
    startAtLogin_ = new QCheckBox(box);
    // toggled also fires when code changes the box, so each place that sets it to match the disk
    // blocks its signals first. Otherwise merely showing the current value would write the login
    // entry.
    connect(startAtLogin_, &QCheckBox::toggled, this,
            [this](bool enabled) { setStartAtLogin(enabled); });
    row(rows, new QLabel("Start at Login", box), nullptr, startAtLogin_);
    troubleTitle_ = new QLabel("Troubleshooting", box);
    copy_ = new QPushButton("Copy Diagnostics", box);
    connect(copy_, &QPushButton::clicked, this, [this] { copyDiagnosticsText(); });
    row(rows, troubleTitle_,
        secondary("Versions, connection and tool status. No paths, commands or logs.", box), copy_);
    form->addWidget(box);
}

QAbstractButton* SettingsWindow::hapticsButton(DeckHaptics haptics) const {
    for (std::size_t i = 0; i < allDeckHaptics.size(); ++i) {
        if (allDeckHaptics[i] == haptics) {
            return haptics_->button(static_cast<int>(i));
        }
    }
    // Reached for a value that is not among allDeckHaptics; showDeck then leaves the buttons as
    // they are.
    return nullptr;
}

std::string SettingsWindow::gridCaption(const DeckLayout& layout) {
    auto grid = layout.grid();
    // A layout without a grid is the one that fits itself to the screen. With a grid, columns come
    // first: 5 columns and 3 rows read "5 × 3 Grid".
    if (!grid) {
        return "Fit to Screen";
    }
    return std::to_string(grid->columns) + " \u00D7 " + std::to_string(grid->rows) + " Grid";
}

void SettingsWindow::open() {
    if (!shownOnce_) {
        shownOnce_ = true;
        // The rows that read the disk read it when first shown.
        showSkill();
        // Without the blocker, checking the box would run setStartAtLogin and write the entry that
        // was just read.
        QSignalBlocker quiet(startAtLogin_);
        startAtLogin_->setChecked(login_.isEnabled());
    }
    showInFront(*this, placed_, [this] { fitHeight(); });
}

void SettingsWindow::showState(const BridgeState& state) {
    // Stored before anything is drawn, because the picker's callback and the handlers of failed
    // saves read state_.
    state_ = state;
    showDeck(state);
    showAgents(state);
    // A hidden window is left alone here, since open passes fitHeight along when it shows the
    // window.
    if (isVisible()) {
        fitHeight();
    }
}

void SettingsWindow::showDeck(const BridgeState& state) {
    // Disabling the group disables every control in it, so no deck setting can be changed while
    // the file is not loaded.
    deck_->setEnabled(state.deckFileLoaded);
    {
        // Clearing and refilling changes the current entry several times, and none of those steps
        // should reach a listener.
        QSignalBlocker quiet(source_);
        source_->clear();
        if (!state.selectedTool) {
            source_->addItem(state.tools.empty() ? "No sources enabled" : "No source running");
            if (auto* model = qobject_cast<QStandardItemModel*>(source_->model())) {
                // The placeholder tells the user why nothing is selected, but cannot be picked
                // itself.
                model->item(0)->setEnabled(false);
            }
        }
        for (const auto& tool : state.tools) {
            source_->addItem(q(toolMenuText(tool)), q(tool.name));
            // Qt makes the first entry added to an empty box current by itself, so the index is
            // set only when another entry is the selected one. With tmux and herdr listed and
            // herdr selected, tmux becomes current first and herdr then takes over at index 1.
            if (state.selectedTool && state.selectedTool->name == tool.name &&
                source_->currentData().toString().toStdString() != tool.name) {
                source_->setCurrentIndex(source_->count() - 1);
            }
        }
        if (!state.selectedTool) {
            source_->setCurrentIndex(0);
        }
        source_->setEnabled(!state.tools.empty());
    }
    layoutValue_->setText(state.deckLayout ? q(gridCaption(*state.deckLayout)) : QString());
    // The picker always needs a layout, so it gets the fitting one when the state has none, while
    // the label above stays empty.
    picker_->setInputs(state.deckLayout.value_or(DeckLayout::fit()), state.homeKeyCount);
    if (auto* button = hapticsButton(state.haptics)) {
        // The group is exclusive, so checking this button unchecks the one before it.
        button->setChecked(true);
    }
    elsewhere_->setChecked(state.showsElsewhere);
    std::string tool = state.selectedTool ? state.selectedTool->name : "the deck";
    elsewhereLine_->setText(q("After " + tool +
                              "'s workspaces, a key for each agent running somewhere else: "
                              "another tool, a terminal, an editor."));
    // One line has to serve three cases, in order of weight: a file that did not load hides any
    // settings problem, and the general hint appears only when neither applies.
    if (!state.deckFileLoaded) {
        footer_->setText(
            "deck.json didn't load, so these wait until it does: see deck.status.json.");
    } else if (state.settingsProblem) {
        footer_->setText(q(*state.settingsProblem));
    } else {
        footer_->setText(
            "You or your agent can also edit the layout and keys in ~/.config/quorvane/deck.json.");
    }
}

void SettingsWindow::showAgents(const BridgeState& state) {
    auto now = std::chrono::system_clock::now();
    // Compares just the fields that the rows are built from. Any other change of state leaves the
    // existing rows alone, so a check box is not replaced while the user is working with it.
    if (agentsShown_ && agentsShown_->connections == state.connections &&
        agentsShown_->codexInDaemon == state.codexInDaemon &&
        agentsShown_->agentsProblem == state.agentsProblem) {
        return;
    }
    agentsShown_ = state;
    auto* list = static_cast<QVBoxLayout*>(agents_->layout());
    // A widget added to a shown window stays hidden until it is shown, and the height is
    // fitted to the rows as they are now.
    auto add = [list](QWidget* row) {
        list->addWidget(row);
        row->show();
    };
    // takeAt hands the layout item to the caller, hence the delete below. The item does not own
    // its widget, which is disposed of separately.
    while (auto* item = list->takeAt(0)) {
        if (auto* widget = item->widget()) {
            // Out of the window now, deleted once no handler of it runs.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    if (state.connections.empty()) {
        add(secondary("No supported agents found", agents_));
    }
    for (const auto& connection : state.connections) {
        auto* line = new QWidget(agents_);
        auto* lineRows = new QVBoxLayout(line);
        lineRows->setContentsMargins(0, 0, 0, 0);
        // This entry offers removal alone: it has a button that turns the hooks off and no check
        // box to turn them on.
        if (connection.id == "gemini") {
            auto* remove = new QPushButton("Remove legacy Gemini CLI hooks", line);
            connect(remove, &QPushButton::clicked, this, [this] {
                if (actions_.setHooks) {
                    actions_.setHooks("gemini", false);
                }
            });
            lineRows->addWidget(remove, 0, Qt::AlignLeft);
        } else {
            auto* title = new QLabel(q(connection.name), line);
            QLabel* second = nullptr;
            // The second line depends on connection and report together. Codex that is connected
            // but has not reported gets the hint about trust, a connected agent with a report gets
            // its age, and the rest show their title alone.
            if (connection.id == "codex" && connection.connected && !connection.lastReport) {
                second = secondary("Runs its new hooks once you trust them: /hooks in Codex, or "
                                   "Settings \u203A Hooks in ChatGPT",
                                   line);
            } else if (connection.connected && connection.lastReport) {
                second =
                    secondary(q("Reported " + relativeDate(*connection.lastReport, now)), line);
            }
            auto* toggle = new QCheckBox(line);
            toggle->setObjectName(q(connection.id));
            toggle->setChecked(connection.connected);
            // The id is copied into the handler, because connection refers to an element of the
            // caller's state, which may be gone by the time of a click.
            connect(toggle, &QCheckBox::clicked, this, [this, id = connection.id](bool on) {
                if (actions_.setHooks) {
                    actions_.setHooks(id, on);
                }
            });
            row(lineRows, title, second, toggle);
        }
        add(line);
    }
    if (state.codexInDaemon) {
        add(secondary("Codex in a terminal shows on its pane when run as codex --no-daemon",
                      agents_));
    }
    if (state.agentsProblem) {
        add(secondary(q(*state.agentsProblem), agents_));
    }
}

void SettingsWindow::showSkill() {
    // Exactly one of the two is visible: the label when the skill is current, otherwise the
    // button, which thus also appears for a skill that is installed but not current.
    bool installed = skill_.skillIsCurrent();
    skillInstalled_->setVisible(installed);
    skillButton_->setVisible(!installed);
}

void SettingsWindow::setStartAtLogin(bool enabled) {
    try {
        login_.setEnabled(enabled);
    } catch (const std::exception& failure) {
        log.error("Start at Login: %{public}s", failure.what());
        // Set back to what the entry says now, without registering or unregistering again.
        QSignalBlocker quiet(startAtLogin_);
        startAtLogin_->setChecked(login_.isEnabled());
    }
}

void SettingsWindow::copyDiagnosticsText() {
    if (!actions_.diagnostics) {
        return;
    }
    // The text arrives through a callback that touches the clipboard and widgets, which Qt allows
    // on the GUI thread only, so it is wrapped with onThreadOf.
    actions_.diagnostics(onThreadOf<std::string>(this, [this](std::string text) {
        auto* clipboard = QApplication::clipboard();
        // Cleared first so that the comparison below cannot succeed on an earlier copy of the same
        // text. Reading the clipboard back is how a failed copy is noticed.
        clipboard->clear();
        clipboard->setText(q(text));
        setCopyResult(clipboard->text() == q(text) ? "Copied" : "Copy failed");
    }));
}

void SettingsWindow::setCopyResult(std::optional<std::string> result) {
    // The same result again changes nothing, so a second "Copied" within the three seconds does
    // not restart the timer.
    if (result == copyResult_) {
        return;
    }
    copyResult_ = std::move(result);
    troubleTitle_->setText(copyResult_ ? q(*copyResult_) : QString("Troubleshooting"));
    if (copyResult_) {
        // The result stands in for the row's title for three seconds. The timer then calls this
        // method with no result, which restores the title.
        copyTimer_->start(3000);
    } else {
        copyTimer_->stop();
    }
}

void SettingsWindow::fitHeight() {
    // Used only when there is no primary screen. Otherwise the limit follows the screen: 1040
    // available pixels allow a height of 970.
    int maxHeight = 930;
    if (auto* screen = QApplication::primaryScreen()) {
        maxHeight = screen->availableGeometry().height() - 70;
    }
    // Measured as the content is drawn: polished, even before the window first shows, with
    // every layout brought up to date, and with its texts wrapped at the window's width.
    content_->ensurePolished();
    settleLayouts(content_);
    // Wrapped labels make the height depend on the width, so sizeHint alone would not do. The
    // window's width serves for the content because the outer layout has no margins and the scroll
    // area no frame.
    int wanted = content_->hasHeightForWidth() ? content_->heightForWidth(width())
                                               : content_->sizeHint().height();
    // Content taller than the limit scrolls inside the scroll area.
    setFixedHeight(std::min(maxHeight, wanted));
}

bool SettingsWindow::event(QEvent* event) {
    // A preview lasts only while the window is active. The picker is told first, then the preview
    // is ended, and the event still goes on to QWidget.
    if (event->type() == QEvent::WindowDeactivate) {
        picker_->windowInactive();
        if (actions_.previewLayout) {
            actions_.previewLayout(std::nullopt);
        }
    }
    return QWidget::event(event);
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    // Ends a running preview on closing too, so that the deck does not depend on a deactivation
    // event to leave it.
    if (actions_.previewLayout) {
        actions_.previewLayout(std::nullopt);
    }
    QWidget::closeEvent(event);
}

} // namespace quorvane::ui

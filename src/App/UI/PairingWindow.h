#pragma once

#include "App/BridgeActions.h"
#include "App/BridgeState.h"

#include <QWidget>
#include <optional>

class QLabel;

namespace quorvane::ui {

// Shows a phone how to pair: the pairing link as a QR code while a code is open, the outcome,
// or what stands in the way. Every opening starts pairing; closing it stops pairing. One
// window for the app's lifetime, floating above other windows.
class PairingWindow : public QWidget {
public:
    explicit PairingWindow(BridgeActions actions, QWidget* parent = nullptr);

    // Starts pairing and brings the window to the front.
    void open();
    // Shows `state`'s pairing: the code, the outcome or what stands in the way.
    void showState(const BridgeState& state);

    // What the window shows now, for tests and screenshots.
    QLabel* code() const { return code_; }
    QLabel* symbol() const { return symbol_; }
    QLabel* message() const { return message_; }
    QLabel* note() const { return note_; }
    bool showsProgress() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Fits the window to what it shows now, around `centre`: a window centred while it waited
    // for the pairing stays centred at its size with the code.
    void fitAround(QPoint centre);

    BridgeActions actions_;
    QLabel* code_ = nullptr;
    QLabel* symbol_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* note_ = nullptr;
    QWidget* progress_ = nullptr;
    std::optional<BridgeState> shown_;
    bool placed_ = false;
};

} // namespace quorvane::ui

/*
 * Shows one pairing at a time by hiding every child and then showing those that the current kind
 * of pairing needs. open and closeEvent only ask the bridge to start or stop; what appears on
 * screen arrives separately through showState. The last state drawn is kept in shown_, so that
 * repeated updates do not redraw or move the window.
 */
#include "App/UI/PairingWindow.h"

#include "App/UI/QrCode.h"
#include "App/UI/ShowInFront.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QVBoxLayout>

namespace quorvane::ui {

// CustomizeWindowHint turns off the default title bar buttons, so just the title and the close
// button named here remain. All children are created before the closing showState call, which
// hides and shows every one of them.
PairingWindow::PairingWindow(BridgeActions actions, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      actions_(std::move(actions)) {
    setWindowTitle("Pair a Phone");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);

    code_ = new QLabel(this);
    code_->setFixedSize(220, 220);
    code_->setScaledContents(false);
    code_->setAlignment(Qt::AlignCenter);
    symbol_ = new QLabel(this);
    symbol_->setAlignment(Qt::AlignCenter);
    symbol_->setStyleSheet("color: #34C759; font-size: 44px;");
    symbol_->setText("\u2714");
    message_ = new QLabel(this);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    note_ = new QLabel(this);
    note_->setAlignment(Qt::AlignCenter);
    note_->setWordWrap(true);
    note_->setForegroundRole(QPalette::PlaceholderText);
    auto font = note_->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    note_->setFont(font);
    auto* bar = new QProgressBar(this);
    // A range of 0 to 0 makes Qt draw a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    progress_ = bar;

    layout->addWidget(code_, 0, Qt::AlignHCenter);
    layout->addWidget(symbol_, 0, Qt::AlignHCenter);
    // The texts take the column's whole width.
    layout->addWidget(message_);
    layout->addWidget(note_);
    layout->addWidget(progress_, 0, Qt::AlignHCenter);
    // The 48 is the left and right margin of 24 each, which leaves 320 for the contents. With the
    // width fixed, a change of text alters the height alone.
    setFixedWidth(320 + 48);
    showState(BridgeState{});
}

bool PairingWindow::showsProgress() const {
    // isHidden reflects the bar's own show and hide calls, so this answers correctly even while
    // the window itself is not on screen; isVisible would then be false.
    return !progress_->isHidden();
}

void PairingWindow::open() {
    if (actions_.startPairing) {
        actions_.startPairing();
    }
    showInFront(*this, placed_, [this] { adjustSize(); });
}

void PairingWindow::showState(const BridgeState& state) {
    // The listener's state appears in the text for connecting alone, so a change of it redraws the
    // window in that kind and is ignored in the others.
    if (shown_ && shown_->pairing == state.pairing &&
        (state.pairing.kind != PairingState::Kind::connecting ||
         shown_->listenerState == state.listenerState)) {
        return;
    }
    shown_ = state;
    // A child shown or hidden resizes a shown window at once, from its top edge.
    QPoint centre = frameGeometry().center();
    code_->hide();
    symbol_->hide();
    message_->hide();
    note_->hide();
    progress_->hide();
    auto say = [](QLabel* label, const std::string& text) {
        label->setText(QString::fromStdString(text));
        label->show();
    };
    using Kind = PairingState::Kind;
    switch (state.pairing.kind) {
    case Kind::waiting:
        if (auto image = qrCodeImage(state.pairing.text)) {
            // Whole pixels per module where the code fits in 220 points, else down to 220;
            // never smoothed.
            int modules = image->width() / 10;
            // Rounds down to a whole number of pixels per module. A symbol of 21 modules is 29
            // wide with its quiet zone: 220 / 29 is 7, so the side is 203 and the offset 8, and
            // the white fill covers the rest.
            int side = modules <= 220 ? 220 / modules * modules : 220;
            QImage framed(220, 220, QImage::Format_Grayscale8);
            framed.fill(Qt::white);
            QPainter painter(&framed);
            int offset = (220 - side) / 2;
            painter.drawImage(
                QPoint(offset, offset),
                image->scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation));
            // Painting has to end before the image is handed on to become a pixmap.
            painter.end();
            code_->setPixmap(QPixmap::fromImage(framed));
            code_->show();
        }
        say(message_, "Scan this with the Quorvane app, or your phone's camera.");
        say(note_, "It works once, for 10 minutes. The phone needs to be on the same network as "
                   "this computer.");
        break;
    case Kind::paired:
        symbol_->show();
        say(message_, state.pairing.text + " is paired.");
        break;
    case Kind::idle:
        progress_->show();
        break;
    case Kind::connecting:
        say(message_, state.listenerState.message().value_or("Connecting\u2026"));
        break;
    case Kind::noNetwork:
        say(message_, "This computer isn't on Wi-Fi or Ethernet, so a phone can't reach it.");
        break;
    }
    // Before the first show there is no place on screen to keep; open passes its own adjustSize
    // for that case.
    if (isVisible()) {
        fitAround(centre);
    }
}

void PairingWindow::fitAround(QPoint centre) {
    adjustSize();
    // Resizing keeps the top left corner, so the centre drifts. If the window grows by 100 in
    // height, its centre sinks by 50, and this moves the window up by 50.
    move(pos() + centre - frameGeometry().center());
}

void PairingWindow::closeEvent(QCloseEvent* event) {
    if (actions_.stopPairing) {
        actions_.stopPairing();
    }
    QWidget::closeEvent(event);
}

} // namespace quorvane::ui

/*
 * Lets the user choose a deck layout on a painted board and tells in a caption what the choice
 * means. The surface turns mouse and key events into calls on the picker, which keeps one aimed
 * grid in aim_; the caption, the painting and the saving of a grid read it. Drags and arrow keys
 * go through aimAt(), which also previews, while hovering only moves the aim. commit() hands a
 * layout to the owner, whose answer sets saved_ and starts a short pulse. refresh() then brings
 * the caption, hint and surface in line with the state.
 */
#include "App/UI/LayoutPicker.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace quorvane::ui {

namespace {

constexpr int fitWidth = 74;
constexpr int spacing = 12;

std::int64_t clampTo(std::int64_t value, std::int64_t high) {
    return std::clamp<std::int64_t>(value, 1, high);
}

QString escaped(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped();
}

} // namespace

// The Fit to Screen button and the board, drawn as one surface.
class LayoutPicker::Surface : public QWidget {
public:
    explicit Surface(LayoutPicker* picker) : QWidget(picker), picker_(picker) {
        // Without tracking, moves arrive only while a button is held, and hover() would miss the
        // plain ones.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        // 4 + 74 + 12 + 236 + 4 = 330 wide and 4 + 146 + 4 = 154 high. The margin of 4 leaves room
        // for the focus ring around the board.
        setFixedSize(fitWidth + spacing + boardWidth + 8, boardHeight + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) {
            picker_->drag(event->position());
        } else {
            picker_->hover(event->position());
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            picker_->press(event->position());
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            picker_->release(event->position());
        }
    }
    void leaveEvent(QEvent*) override { picker_->leave(); }
    void keyPressEvent(QKeyEvent* event) override {
        // Keys that the picker doesn't use, such as Return without an aim, go to the base class,
        // which ignores them so that the parent widget gets them.
        if (!picker_->key(event->key())) {
            QWidget::keyPressEvent(event);
        }
    }
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { picker_->focusLost(); }

private:
    LayoutPicker* picker_;
};

LayoutPicker::LayoutPicker(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(10);
    surface_ = new Surface(this);
    column->addWidget(surface_, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    caption_ = new QLabel(this);
    // Set explicitly, since refresh() escapes the text and a caption without any tags must still
    // be read as HTML.
    caption_->setTextFormat(Qt::RichText);
    hint_ = new QLabel("Click or drag", this);
    hint_->setForegroundRole(QPalette::PlaceholderText);
    auto small = caption_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption_->setFont(small);
    hint_->setFont(small);
    row->addWidget(caption_);
    row->addStretch(1);
    row->addWidget(hint_);
    column->addLayout(row);
    // Comes last, as it uses the surface, the caption and the hint made above.
    refresh();
}

QRect LayoutPicker::fitRect() {
    return {4, 4, fitWidth, boardHeight};
}

QRect LayoutPicker::boardRect() {
    return {4 + fitWidth + spacing, 4, boardWidth, boardHeight};
}

void LayoutPicker::setInputs(const DeckLayout& current, int keys) {
    if (current == current_ && keys == keys_) {
        return;
    }
    current_ = current;
    keys_ = keys;
    refresh();
}

// A point in a gap belongs to the cell before it: with a pitch of 30, x = 65 gives 65 / 30 = 2 and
// so 3 columns, and x = 88 does too. Clamping holds a drag that leaves the board at its edge
// cells.
LayoutPicker::Grid LayoutPicker::gridAt(double x, double y) {
    auto column = static_cast<std::int64_t>(x / pitch) + 1;
    auto row = static_cast<std::int64_t>(y / pitch) + 1;
    return {std::clamp<std::int64_t>(column, 1, gridColumns),
            std::clamp<std::int64_t>(row, 1, gridRows)};
}

std::string LayoutPicker::layoutSnippet(const Grid& grid) {
    return "layout: { columns: " + std::to_string(grid.columns) +
           ", rows: " + std::to_string(grid.rows) + " }";
}

std::optional<std::string> LayoutPicker::problem(const Grid& grid) const {
    // With no callback every grid counts as usable.
    if (!callbacks_.problem) {
        return std::nullopt;
    }
    return callbacks_.problem(DeckLayout::grid(grid.columns, grid.rows));
}

// The first state that applies wins: an aim that can't be used, then a fresh save, then Fit to
// Screen, then the counts of the aimed or current grid. A 3 × 2 grid with 8 keys gives "3 × 2 · 6
// keys" and, in orange, "+2 don't fit".
std::vector<LayoutPicker::Segment> LayoutPicker::caption() const {
    using Tone = Segment::Tone;
    if (aim_) {
        if (auto text = problem(*aim_)) {
            return {{Tone::orange, *text}};
        }
    }
    if (saved_) {
        std::string form = "layout: \"fit\"";
        if (auto grid = saved_->grid()) {
            form = layoutSnippet({grid->columns, grid->rows});
        }
        return {{Tone::green, "\u2713 "}, {Tone::plain, "Saved \u00B7 "}, {Tone::mono, form}};
    }
    if (!aim_ && (fitHovered_ || current_.isFit())) {
        return {{Tone::plain, std::to_string(keys_) + " keys, as large as they go"}};
    }
    Grid grid{1, 1};
    if (aim_) {
        grid = {clampTo(aim_->columns, DeckLayout::maxSide),
                clampTo(aim_->rows, DeckLayout::maxSide)};
    } else if (auto given = current_.grid()) {
        grid = {given->columns, given->rows};
    }
    auto n = grid.columns * grid.rows;
    std::vector<Segment> segments{{Tone::plain, std::to_string(grid.columns) + " \u00D7 " +
                                                    std::to_string(grid.rows) + " \u00B7 " +
                                                    std::to_string(n) + " keys"}};
    // Turning the phone swaps the sides, so the note needs the swapped grid to be usable as well.
    // A square grid is the same either way.
    if (grid.columns != grid.rows && !problem({grid.rows, grid.columns})) {
        segments.front().text += " \u00B7 turns with the phone";
    }
    if (auto k = keys_ - n; k >= 1) {
        segments.push_back({Tone::orange, "  +" + std::to_string(k) + " don't fit"});
    }
    return segments;
}

std::string LayoutPicker::captionText() const {
    std::string text;
    for (const auto& segment : caption()) {
        text += segment.text;
    }
    return text;
}

bool LayoutPicker::showsHint() const {
    return !saved_ && (!aim_ || !problem(*aim_));
}

void LayoutPicker::preview(std::optional<DeckLayout> layout) {
    // Handlers ask for the end of the preview on event after event; the owner hears of it only
    // when a preview was showing.
    if (!layout && !previewing_) {
        return;
    }
    previewing_ = layout.has_value();
    if (callbacks_.preview) {
        callbacks_.preview(std::move(layout));
    }
}

void LayoutPicker::aimAt(const Grid& grid) {
    aim_ = grid;
    // A new aim takes down the Saved caption at once.
    saved_.reset();
    // A grid with a problem stays aimed, so that the caption can say why, but it is not previewed.
    if (problem(grid)) {
        preview(std::nullopt);
    } else {
        preview(DeckLayout::grid(grid.columns, grid.rows));
    }
}

void LayoutPicker::commit(const DeckLayout& layout) {
    // Checked here too, since a drag or Return can bring an aim that has a problem.
    if (callbacks_.problem && callbacks_.problem(layout)) {
        return;
    }
    if (!callbacks_.choose) {
        return;
    }
    // The answer may come late. Only the one to the newest commit counts, and the QPointer turns
    // null if the picker is destroyed first, which is why it is tested before saves_ is read.
    int save = ++saves_;
    QPointer<LayoutPicker> self(this);
    callbacks_.choose(layout, [self, layout, save](bool saved) {
        if (self.isNull() || !saved || save != self->saves_) {
            return;
        }
        self->saved_ = layout;
        // With Fit saved, an aim left on the board would pulse as if that grid had been saved.
        if (layout.isFit()) {
            self->aim_.reset();
        }
        self->pulse_ = true;
        self->refresh();
        // The picker is the context of both timers, so neither callback runs after its destruction
        // and they can use self unchecked.
        QTimer::singleShot(200, self, [self, layout] {
            self->pulse_ = false;
            self->refresh();
            QTimer::singleShot(1200, self, [self, layout] {
                // 1.4 s after the save, the mark goes only if it still names this layout; a
                // different one saved meanwhile keeps its own.
                if (self->saved_ == layout) {
                    self->saved_.reset();
                    self->refresh();
                }
            });
        });
    });
}

// Sets aim_ directly instead of calling aimAt(): the caption and the board follow the pointer, but
// the phones get no preview and a fresh Saved mark stays. Moving over the board also ends a
// preview that the arrow keys started.
void LayoutPicker::hover(QPointF point) {
    bool overFit = fitRect().contains(point.toPoint());
    if (overFit != fitHovered_) {
        fitHovered_ = overFit;
        if (overFit && !pressing_ && !dragging_) {
            aim_.reset();
            preview(std::nullopt);
        }
    }
    if (!pressing_ && !dragging_ && !overFit) {
        auto board = boardRect();
        if (board.contains(point.toPoint())) {
            aim_ = gridAt(point.x() - board.x(), point.y() - board.y());
        } else {
            aim_.reset();
        }
        preview(std::nullopt);
    }
    refresh();
}

void LayoutPicker::leave() {
    fitHovered_ = false;
    // During a press the aim is kept, as the drag may go on outside the surface.
    if (!pressing_ && !dragging_) {
        aim_.reset();
        preview(std::nullopt);
    }
    refresh();
}

// On Fit a press only arms the button, and release() decides. On the board it runs drag() at once,
// so that a click without any movement has an aim to commit.
void LayoutPicker::press(QPointF point) {
    surface_->setFocus(Qt::MouseFocusReason);
    if (fitRect().contains(point.toPoint())) {
        fitPressed_ = true;
        return;
    }
    if (!boardRect().contains(point.toPoint())) {
        return;
    }
    pressing_ = true;
    drag(point);
}

void LayoutPicker::drag(QPointF point) {
    // Keeps out drags that began on Fit or beside the board.
    if (!pressing_) {
        return;
    }
    auto board = boardRect();
    auto grid = gridAt(point.x() - board.x(), point.y() - board.y());
    // Taken before dragging_ is set, so it is false on the first call of a press. That call must
    // aim even if hovering already set the same grid, because hovering sent no preview. Later
    // calls within the same cell are skipped.
    bool began = dragging_;
    if (!dragging_) {
        dragging_ = true;
        ++presses_;
        // An Escape during an earlier drag must not block this one.
        cancelled_ = false;
    }
    if (!cancelled_ && !(began && aim_ == grid)) {
        aimAt(grid);
    }
    refresh();
}

void LayoutPicker::release(QPointF point) {
    if (fitPressed_) {
        // Disarmed in either case, so sliding off Fit before letting go saves nothing.
        fitPressed_ = false;
        if (fitRect().contains(point.toPoint())) {
            commit(DeckLayout::fit());
        }
        return;
    }
    if (!pressing_) {
        return;
    }
    pressing_ = false;
    dragging_ = false;
    // After an Escape during the drag, letting go saves nothing, even if an arrow key has set a
    // new aim since.
    if (aim_ && !cancelled_) {
        commit(DeckLayout::grid(aim_->columns, aim_->rows));
    }
    refresh();
}

bool LayoutPicker::key(int key) {
    // Arrow keys step from the aim, else from the current grid, else from 1 × 1: with Fit current
    // and no aim, Right aims at 2 × 1 and Left stays at 1 × 1. The result tells the surface
    // whether the key was used.
    Grid base{1, 1};
    if (aim_) {
        base = *aim_;
    } else if (auto grid = current_.grid()) {
        base = {grid->columns, grid->rows};
    }
    auto move = [&](int dc, int dr) {
        aimAt({std::clamp<std::int64_t>(base.columns + dc, 1, gridColumns),
               std::clamp<std::int64_t>(base.rows + dr, 1, gridRows)});
        refresh();
        return true;
    };
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!aim_) {
            return false;
        }
        commit(DeckLayout::grid(aim_->columns, aim_->rows));
        return true;
    case Qt::Key_Escape:
        // Set only while a drag runs; drag() then ignores further moves until the next press.
        cancelled_ = dragging_;
        aim_.reset();
        preview(std::nullopt);
        refresh();
        return true;
    case Qt::Key_Left:
        return move(-1, 0);
    case Qt::Key_Right:
        return move(1, 0);
    case Qt::Key_Up:
        return move(0, -1);
    case Qt::Key_Down:
        return move(0, 1);
    default:
        return false;
    }
}

void LayoutPicker::focusLost() {
    // A press on the board keeps its aim when the focus goes elsewhere.
    if (!pressing_) {
        aim_.reset();
        preview(std::nullopt);
    }
    refresh();
}

// Unlike focusLost(), this gives up a running drag too: with pressing_ false, its release commits
// no grid.
void LayoutPicker::windowInactive() {
    aim_.reset();
    if (pressing_ || dragging_) {
        pressing_ = false;
        dragging_ = false;
    }
    refresh();
}

void LayoutPicker::refresh() {
    QString html;
    for (const auto& segment : caption()) {
        // Escaped first, or the inserted &nbsp; would be escaped itself. HTML folds runs of
        // spaces, so the first of the two before "+2 don't fit" is made non-breaking.
        auto text = escaped(segment.text).replace("  ", "&nbsp; ");
        switch (segment.tone) {
        case Segment::Tone::plain:
            html += text;
            break;
        case Segment::Tone::orange:
            html += "<span style=\"color:#FF9500\">" + text + "</span>";
            break;
        case Segment::Tone::green:
            html += "<span style=\"color:#34C759\">" + text + "</span>";
            break;
        case Segment::Tone::mono:
            html += "<code>" + text + "</code>";
            break;
        }
    }
    caption_->setText(html);
    hint_->setVisible(showsHint());
    surface_->update();
}

void LayoutPicker::Surface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    auto accent = palette().color(QPalette::Highlight);
    auto primary = palette().color(QPalette::WindowText);
    auto tint = [](QColor color, double alpha) {
        color.setAlphaF(static_cast<float>(alpha));
        return color;
    };
    const auto& p = *picker_;

    // Fit to Screen.
    QRectF fit = fitRect();
    // Grows only when the pulse belongs to a saved Fit. The two translations around scale() keep
    // the button's centre in place.
    double fitScale = p.pulse_ && p.saved_ && p.saved_->isFit() ? 1.06 : 1.0;
    painter.save();
    painter.translate(fit.center());
    painter.scale(fitScale, fitScale);
    painter.translate(-fit.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.fitHovered_ ? tint(accent, 0.22) : tint(primary, 0.05));
    painter.drawRoundedRect(fit, 10, 10);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(p.fitHovered_        ? accent
                        : p.current_.isFit() ? tint(primary, 0.38)
                                             : tint(primary, 0.08),
                        1));
    // Half a unit inward, so the line of width 1 stays within the button and doesn't straddle its
    // edge.
    painter.drawRoundedRect(fit.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    // The 2 × 2 grid symbol and the words.
    painter.setPen(QPen(primary, 1.5));
    double symbol = p.fitHovered_ ? 23 : 18;
    QRectF icon(fit.center().x() - symbol / 2, fit.center().y() - symbol - 8, symbol, symbol);
    double half = symbol / 2;
    for (int i = 0; i < 4; ++i) {
        // Each cell is a quarter of the symbol less 1 on every side: at 18 the cells are 7 wide
        // and 2 apart.
        QRectF cell(icon.x() + (i % 2) * half + 1, icon.y() + (i / 2) * half + 1, half - 2,
                    half - 2);
        painter.drawRoundedRect(cell, 2, 2);
    }
    auto font = painter.font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    painter.setFont(font);
    painter.drawText(QRectF(fit.x(), fit.center().y() + 2, fit.width(), 40),
                     Qt::AlignHCenter | Qt::AlignTop, "Fit to\nScreen");
    // Drops the scale and the smaller font before the board is painted.
    painter.restore();

    // The board.
    QRect board = boardRect();
    // None while Fit is current, so no cells are marked as the current grid.
    auto current = p.current_.grid();
    for (int row = 0; row < gridRows; ++row) {
        for (int col = 0; col < gridColumns; ++col) {
            // Cells count from 0, so 3 columns cover col 0 to 2. The aim is tested first below and
            // hides the current grid where the two overlap.
            bool inAim = p.aim_ && col < p.aim_->columns && row < p.aim_->rows;
            bool inCurrent = current && col < current->columns && row < current->rows;
            QPointF center(board.x() + col * pitch + cellSize / 2.0,
                           board.y() + row * pitch + cellSize / 2.0);
            // 22 × 1.16 is about 25.5, still under the cell's 26, so pulsing neighbours don't
            // touch.
            double scale = p.pulse_ && inAim ? 1.16 : 1.0;
            double side = (inAim || inCurrent ? 22 : 6) * scale;
            QRectF cell(center.x() - side / 2, center.y() - side / 2, side, side);
            if (inAim) {
                painter.setBrush(tint(accent, 0.34));
                painter.setPen(QPen(accent, 1));
                painter.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            } else if (inCurrent) {
                painter.setBrush(tint(primary, 0.05));
                painter.setPen(QPen(tint(primary, 0.32), 1));
                painter.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            } else {
                painter.setBrush(tint(primary, 0.24));
                painter.setPen(Qt::NoPen);
                painter.drawRoundedRect(cell, 3, 3);
            }
        }
    }
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(tint(accent, 0.5), 3));
        painter.drawRoundedRect(QRectF(board).adjusted(-4, -4, 4, 4), 6, 6);
    }
}

} // namespace quorvane::ui

/*
 * Checks the layout picker by sending mouse and key events straight to its surface and comparing
 * its aim, caption and saved state with what its owner was told. The owner's callbacks decide
 * whether a grid has a problem and whether a save succeeds, and they log previews and saves as
 * short texts. A press or drag previews a grid, and a release saves it; hovering only moves the
 * aim. Events are delivered synchronously, so results can be read right after each one, except for
 * the timed feedback after a save.
 */
#include "App/UI/LayoutPicker.h"

#include "App/UI/PickerMouse.h"
#include "App/UI/QtApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::ui;
using Grid = LayoutPicker::Grid;

namespace {

std::string text(const std::optional<DeckLayout>& layout) {
    if (!layout) {
        return "none";
    }
    if (auto grid = layout->grid()) {
        return std::to_string(grid->columns) + "x" + std::to_string(grid->rows);
    }
    return "fit";
}

// A picker whose owner records previews and saves; `refuse` makes saves fail, and grids with
// more than `maxCells` cells have a dock problem.
struct Owner {
    std::vector<std::string> previews;
    std::vector<std::string> saves;
    bool refuse = false;
    // More than the board's 8 × 5 = 40 cells, so no grid is a problem until a test lowers it.
    std::int64_t maxCells = 1000;
    // Declared last, so the picker is destroyed before the lists and flags that its callbacks use
    // through `this`.
    std::unique_ptr<LayoutPicker> picker;

    Owner() {
        // The application must exist before the first widget is built.
        quorvane::testing::qtApp();
        LayoutPicker::Callbacks callbacks;
        callbacks.problem = [this](const DeckLayout& layout) -> std::optional<std::string> {
            // "Fit" has no grid and so never has a problem here.
            auto grid = layout.grid();
            if (grid && grid->columns * grid->rows > maxCells) {
                return "dock: too many keys";
            }
            return std::nullopt;
        };
        callbacks.preview = [this](std::optional<DeckLayout> layout) {
            previews.push_back(text(layout));
        };
        callbacks.choose = [this](DeckLayout layout, std::function<void(bool)> done) {
            saves.push_back(text(layout));
            done(!refuse);
        };
        picker = std::make_unique<LayoutPicker>(std::move(callbacks));
        // The picker is never shown, so it gets its size by hand.
        picker->resize(picker->sizeHint());
    }

    static QPointF cell(double column, double row) {
        return quorvane::testing::boardCell(column, row);
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        quorvane::testing::sendMouse(*picker, type, at, buttons);
    }
    void hover(QPointF at) { mouse(QEvent::MouseMove, at, Qt::NoButton); }
    void press(QPointF at) { mouse(QEvent::MouseButtonPress, at, Qt::LeftButton); }
    void dragTo(QPointF at) { mouse(QEvent::MouseMove, at, Qt::LeftButton); }
    // The buttons are those still held after the event, hence none on a release.
    void release(QPointF at) { mouse(QEvent::MouseButtonRelease, at, Qt::NoButton); }
    // Sent directly to the surface, so the key arrives without the picker having the keyboard
    // focus.
    void key(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(picker->surface(), &event);
    }
};

} // namespace

TEST(LayoutPickerTest, GridAtCountsWholeCellsAndClampsToTheBoard) {
    // A new cell begins at each multiple of 30: 29.9 is still in cell 1 and 30 is in cell 2, while
    // 89 and 61 both fall in cell 3. Points off the board take the nearest edge, so (-0.5, 200)
    // gives column 1 and row 5.
    struct Case {
        double x, y;
        Grid grid;
    };
    const std::vector<Case> cases{
        {0, 0, {1, 1}},     {29.9, 29.9, {1, 1}}, {30, 30, {2, 2}},  {89, 61, {3, 3}},
        {235, 145, {8, 5}}, {900, 900, {8, 5}},   {-40, -1, {1, 1}}, {-0.5, 200, {1, 5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LayoutPicker::gridAt(c.x, c.y), c.grid) << c.x << "," << c.y;
    }
    EXPECT_EQ(LayoutPicker::layoutSnippet({3, 2}), "layout: { columns: 3, rows: 2 }");
    EXPECT_EQ(LayoutPicker::boardRect().size(), QSize(236, 146));
}

TEST(LayoutPickerTest, CaptionNamesKeysTurningOverflowAndProblems) {
    Owner owner;
    auto& picker = *owner.picker;
    picker.setInputs(DeckLayout::fit(), 12);
    EXPECT_EQ(picker.captionText(), "12 keys, as large as they go");

    // keys 12, aim 3 × 3: the grid text and the overflow in orange; a square does not turn.
    owner.hover(Owner::cell(3, 3));
    ASSERT_EQ(picker.aim(), (Grid{3, 3}));
    using Tone = LayoutPicker::Segment::Tone;
    // Of 12 keys a 3 × 3 grid holds 9, which leaves 3 over. The overflow is a segment of its own
    // because its tone differs.
    EXPECT_EQ(picker.caption(),
              (std::vector<LayoutPicker::Segment>{{Tone::plain, "3 \u00D7 3 \u00B7 9 keys"},
                                                  {Tone::orange, "  +3 don't fit"}}));
    EXPECT_TRUE(picker.showsHint());

    owner.hover(Owner::cell(4, 2));
    EXPECT_EQ(picker.captionText(),
              "4 \u00D7 2 \u00B7 8 keys \u00B7 turns with the phone  +4 don't fit");
    // A turned grid with a dock problem does not turn; a grid with one shows the problem.
    owner.maxCells = 7;
    owner.hover(Owner::cell(4, 1));
    EXPECT_EQ(picker.captionText(),
              "4 \u00D7 1 \u00B7 4 keys \u00B7 turns with the phone  +8 don't fit");
    // 5 × 2 makes 10 cells, above the limit of 7, and the problem replaces the whole caption. The
    // 4 × 1 before it stayed below the limit.
    owner.hover(Owner::cell(5, 2));
    EXPECT_EQ(picker.captionText(), "dock: too many keys");
    EXPECT_FALSE(picker.showsHint());

    // Without an aim the current grid is described, clamped to 16.
    owner.hover({1, 1});
    owner.maxCells = 1000;
    picker.setInputs(DeckLayout::grid(20, 2), 12);
    owner.hover(QPointF(-100, -100));
    // The count follows the clamped grid, 16 × 2 = 32 and not 40, and 12 keys fit in that, so no
    // overflow is named.
    EXPECT_EQ(picker.captionText(), "16 \u00D7 2 \u00B7 32 keys \u00B7 turns with the phone");
    // Hovering never previews on the phones.
    EXPECT_TRUE(owner.previews.empty());
}

TEST(LayoutPickerTest, ClickingOrDraggingSavesTheGridUpToTheCell) {
    Owner owner;
    auto& picker = *owner.picker;
    picker.setInputs(DeckLayout::fit(), 4);
    owner.press(Owner::cell(3, 2));
    owner.release(Owner::cell(3, 2));
    EXPECT_EQ(owner.saves, (std::vector<std::string>{"3x2"}));
    // One preview for the click: the release over the same cell does not send it again.
    EXPECT_EQ(owner.previews, (std::vector<std::string>{"3x2"}));
    EXPECT_EQ(text(picker.saved()), "3x2");
    EXPECT_EQ(picker.captionText(), "\u2713 Saved \u00B7 layout: { columns: 3, rows: 2 }");
    EXPECT_FALSE(picker.showsHint());

    // A drag beyond the right and bottom edges aims at 8 × 5, beyond the left and top at 1.
    owner.press(Owner::cell(1, 1));
    owner.dragTo(Owner::cell(20, 9));
    EXPECT_EQ(picker.aim(), (Grid{8, 5}));
    // A new press drops the feedback of the save before it.
    EXPECT_FALSE(picker.saved().has_value());
    owner.dragTo(QPointF(-50, -50));
    EXPECT_EQ(picker.aim(), (Grid{1, 1}));
    owner.dragTo(Owner::cell(2, 4));
    owner.release(Owner::cell(2, 4));
    EXPECT_EQ(owner.saves, (std::vector<std::string>{"3x2", "2x4"}));
    // After the click's 3x2 there is one entry for each change of aim: the press at 1x1, the drags
    // to 8x5, 1x1 and 2x4. The release adds none.
    EXPECT_EQ(owner.previews, (std::vector<std::string>{"3x2", "1x1", "8x5", "1x1", "2x4"}));

    // A grid with a dock problem is never saved and ends the preview.
    owner.maxCells = 4;
    owner.press(Owner::cell(3, 3));
    owner.release(Owner::cell(3, 3));
    EXPECT_EQ(owner.saves.size(), 2u);
    // 3 × 3 makes 9 cells against a limit of 4, so the preview is withdrawn instead of being left
    // on that grid.
    EXPECT_EQ(owner.previews.back(), "none");

    // A refused save shows no saved feedback.
    owner.maxCells = 1000;
    owner.refuse = true;
    owner.press(Owner::cell(2, 2));
    owner.release(Owner::cell(2, 2));
    // The owner was asked and said no, so the attempt is in the list, while the picker keeps its
    // aim on the grid.
    EXPECT_EQ(owner.saves.back(), "2x2");
    EXPECT_FALSE(picker.saved().has_value());
    EXPECT_EQ(picker.aim(), (Grid{2, 2}));
}

TEST(LayoutPickerTest, EscapeDuringADragSavesNothingOfIt) {
    Owner owner;
    auto& picker = *owner.picker;
    owner.press(Owner::cell(2, 2));
    owner.key(Qt::Key_Escape);
    EXPECT_FALSE(picker.aim().has_value());
    // The button is still held, yet the cancelled drag must not take up an aim again. The release
    // that follows must save nothing either.
    owner.dragTo(Owner::cell(5, 5));
    EXPECT_FALSE(picker.aim().has_value());
    owner.release(Owner::cell(5, 5));
    EXPECT_TRUE(owner.saves.empty());
    EXPECT_EQ(owner.previews, (std::vector<std::string>{"2x2", "none"}));
}

TEST(LayoutPickerTest, ArrowKeysMoveFromTheAimOrTheCurrentGridAndReturnSaves) {
    Owner owner;
    auto& picker = *owner.picker;
    picker.setInputs(DeckLayout::grid(10, 6), 0);
    owner.key(Qt::Key_Left);
    EXPECT_EQ(picker.aim(), (Grid{8, 5})); // 9 × 6 clamped to the board
    owner.key(Qt::Key_Up);
    EXPECT_EQ(picker.aim(), (Grid{8, 4}));
    // Moves on from the aim, 8 × 4 to 7 × 4, and no longer from the current grid.
    owner.key(Qt::Key_Left);
    owner.key(Qt::Key_Return);
    EXPECT_EQ(owner.saves, (std::vector<std::string>{"7x4"}));

    Owner fresh;
    fresh.key(Qt::Key_Right);
    EXPECT_EQ(fresh.picker->aim(), (Grid{2, 1})); // fit counts as 1 × 1
    fresh.key(Qt::Key_Escape);
    // Escape took the aim away, so Return has nothing to save.
    fresh.key(Qt::Key_Return);
    EXPECT_TRUE(fresh.saves.empty());
}

TEST(LayoutPickerTest, SavingFitClearsTheAimAndPulses) {
    Owner owner;
    auto& picker = *owner.picker;
    picker.setInputs(DeckLayout::grid(3, 3), 5);
    owner.hover(Owner::cell(2, 2));
    auto fit = LayoutPicker::fitRect().center();
    owner.hover(fit);
    EXPECT_FALSE(picker.aim().has_value());
    // The caption describes the option under the pointer, although the current layout is still the
    // 3 × 3 grid.
    EXPECT_EQ(picker.captionText(), "5 keys, as large as they go");
    owner.press(fit);
    owner.release(fit);
    EXPECT_EQ(owner.saves, (std::vector<std::string>{"fit"}));
    EXPECT_TRUE(picker.pulsing());
    EXPECT_EQ(picker.captionText(), "\u2713 Saved \u00B7 layout: \"fit\"");
    // The saved feedback ends by itself: the pulse after 0.2 s, the caption after 1.4 s.
    QElapsedTimer elapsed;
    elapsed.start();
    // The feedback ends on timers, which run only while events are processed. The limit of 3 s
    // turns feedback that never ends into a failed check instead of a hang.
    while (picker.saved() && elapsed.elapsed() < 3000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_FALSE(picker.pulsing());
    EXPECT_FALSE(picker.saved().has_value());
    // Allows 100 ms less than the nominal 1.4 s, since the clock starts only after the save.
    EXPECT_GE(elapsed.elapsed(), 1300);
}

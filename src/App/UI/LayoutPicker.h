#pragma once

#include "DeckModel/DeckLayout.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace quorvane::ui {

// The grid chooser of the settings window: Fit to Screen, or a grid picked on a board of
// 8 × 5 cells by pointing, clicking, dragging or the arrow keys. It holds no layout of its
// own: the current layout, the key count and the callbacks come from its owner.
class LayoutPicker : public QWidget {
public:
    struct Grid {
        std::int64_t columns = 1;
        std::int64_t rows = 1;
        bool operator==(const Grid&) const = default;
    };

    struct Callbacks {
        // Why a layout cannot be used (the deck's dock problem), or none.
        std::function<std::optional<std::string>(const DeckLayout&)> problem;
        // Shows a layout on the phones for now; none ends the preview.
        std::function<void(std::optional<DeckLayout>)> preview;
        // Saves a layout and answers whether it was saved.
        std::function<void(DeckLayout, std::function<void(bool saved)>)> choose;
    };

    // A run of the caption in one look.
    struct Segment {
        enum class Tone { plain, orange, green, mono };
        Tone tone = Tone::plain;
        std::string text;
        bool operator==(const Segment&) const = default;
    };

    static constexpr int gridColumns = 8;
    static constexpr int gridRows = 5;
    static constexpr int cellSize = 26;
    static constexpr int cellGap = 4;
    static constexpr int pitch = cellSize + cellGap;
    static constexpr int boardWidth = gridColumns * cellSize + (gridColumns - 1) * cellGap;
    static constexpr int boardHeight = gridRows * cellSize + (gridRows - 1) * cellGap;

    explicit LayoutPicker(Callbacks callbacks, QWidget* parent = nullptr);

    // The owner's values, given whenever they change.
    void setInputs(const DeckLayout& current, int keys);

    // The grid of the cells from the top-left one to the cell under a point of the board.
    static Grid gridAt(double x, double y);
    // "layout: { columns: <c>, rows: <r> }".
    static std::string layoutSnippet(const Grid& grid);

    std::vector<Segment> caption() const;
    std::string captionText() const;
    bool showsHint() const;

    // The one way a layout gets saved.
    void commit(const DeckLayout& layout);
    // The window stopped being the key window.
    void windowInactive();

    const std::optional<Grid>& aim() const { return aim_; }
    const std::optional<DeckLayout>& saved() const { return saved_; }
    bool pulsing() const { return pulse_; }

    // Where the parts lie in the picker's surface, which takes the pointer and the keys.
    QWidget* surface() const { return surface_; }
    static QRect fitRect();
    static QRect boardRect();

private:
    class Surface;
    friend class Surface;

    void hover(QPointF point);
    void leave();
    void press(QPointF point);
    void drag(QPointF point);
    void release(QPointF point);
    bool key(int key);
    void focusLost();
    void aimAt(const Grid& grid);
    void preview(std::optional<DeckLayout> layout);
    std::optional<std::string> problem(const Grid& grid) const;
    void refresh();

    Callbacks callbacks_;
    DeckLayout current_ = DeckLayout::fit();
    int keys_ = 0;
    std::optional<Grid> aim_;
    bool dragging_ = false;
    bool pressing_ = false;
    bool fitPressed_ = false;
    int presses_ = 0;
    bool cancelled_ = false;
    bool fitHovered_ = false;
    std::optional<DeckLayout> saved_;
    bool pulse_ = false;
    bool previewing_ = false;
    int saves_ = 0;
    QWidget* surface_ = nullptr;
    QLabel* caption_ = nullptr;
    QLabel* hint_ = nullptr;
};

} // namespace quorvane::ui

#pragma once

// The mouse on a layout picker's board, as a user moves and clicks it.
#include "App/UI/LayoutPicker.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointF>

namespace quorvane::testing {

// A point of the picker's surface over the board's cell (column, row), counted from 1.
inline QPointF boardCell(double column, double row) {
    auto board = ui::LayoutPicker::boardRect();
    return {board.x() + (column - 1) * ui::LayoutPicker::pitch + 10,
            board.y() + (row - 1) * ui::LayoutPicker::pitch + 10};
}

// A mouse event of `type` at `at` on the picker's surface; `buttons` are those held after it.
inline void sendMouse(ui::LayoutPicker& picker, QEvent::Type type, QPointF at,
                      Qt::MouseButtons buttons) {
    auto* surface = picker.surface();
    QMouseEvent event(type, at, surface->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(surface, &event);
}

// A press and release of the left button over the board's cell (column, row).
inline void clickCell(ui::LayoutPicker& picker, int column, int row) {
    sendMouse(picker, QEvent::MouseButtonPress, boardCell(column, row), Qt::LeftButton);
    sendMouse(picker, QEvent::MouseButtonRelease, boardCell(column, row), Qt::NoButton);
}

} // namespace quorvane::testing

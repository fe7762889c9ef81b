#pragma once

#include <QWidget>
#include <functional>

namespace quorvane::ui {

// Brings `window` in front of other applications' windows. A hidden window is first sized by
// `fit` and shown: centred on the primary screen the first time (`placed` is then set), where it
// was left afterwards.
void showInFront(QWidget& window, bool& placed, const std::function<void()>& fit);

// Moves a window to the middle of the primary screen's free area.
void centerOnScreen(QWidget* window);

} // namespace quorvane::ui

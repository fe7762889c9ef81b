#pragma once

#include <QWidget>
#include <functional>

namespace quorvane::ui {

// Brings `window` in front of other applications' windows. A hidden window is first sized by
// `fit` and shown: centred on the primary screen the first time (`placed` is then set), where it
// was left afterwards.
void showInFront(QWidget& window, bool& placed, const std::function<void()>& fit);

} // namespace quorvane::ui

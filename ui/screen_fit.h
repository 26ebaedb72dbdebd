// The size the window opens at on a given screen.
#pragma once

#include <QSize>

namespace ui {

// `wanted` where the screen's available area holds it; otherwise, in each direction it does not fit, the
// available size; and never below `minimum`, what the layout needs for its widgets to be usable (a screen
// smaller than that shows part of the window rather than a window whose buttons overlap).
QSize fitted_window_size(QSize wanted, QSize available, QSize minimum);

} // namespace ui

/*
 * Caps the wanted size first, so the minimum wins on small screens.
 */
#include "ui/screen_fit.h"

namespace ui {

QSize fitted_window_size(QSize wanted, QSize available, QSize minimum)
{
    return wanted.boundedTo(available).expandedTo(minimum);
}

} // namespace ui

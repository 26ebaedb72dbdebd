// How every text of the tool writes a whole number: the Portuguese thousands separator, the same in the window's
// caption and boxes, the table facts and the run without a window's lines.
#pragma once

#include <QString>

namespace run {

// A count with dots between thousands: "3.201", "1.204.332", "-1.234".
QString number(qint64 count);

} // namespace run

// What the program and its window's private library share: the entry point the program calls once the command
// line is settled, and the advice a start without a display ends with.
#pragma once

// The window's part of the program: the client library, the application, the window and its event loop, and the
// process's end after it. Takes the program's own arguments (Qt's options among them) and returns its exit status.
extern "C" int belvorant_maintenance_window(int argc, char* argv[]);

namespace app {

inline constexpr char window_entry[] = "belvorant_maintenance_window";
inline constexpr char no_display_advice[] =
    "; start it in a desktop session, or on a virtual display with xvfb-run -a.\n";

} // namespace app

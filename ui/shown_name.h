// A name from the server as a box shows it, with every character that leaves no mark of its own written out
// (⟨U+200B⟩), so that two names that would look the same are told apart.
#pragma once

#include <QString>

namespace ui {

QString shown_name(const QString& name);

} // namespace ui

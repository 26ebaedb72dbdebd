// What the tool says about itself: its icon, and the "Sobre" box (F1) with the version, the licence and the
// versions of the libraries it runs on, so a report of a fault can name them.
#pragma once

#include <QIcon>
#include <QString>

class QWidget;

namespace ui {

// The icon drawn for the tool, at the sizes rendered from it at build time.
QIcon application_icon();

// The box's text: the application's version as set at start, its licence, the Qt version in use (not the one
// built against) and the client library's version as tasks::client_library_version() reports it.
QString about_text();

// The modal "Sobre" box over `parent`; its object name is "about_box".
void show_about_box(QWidget* parent);

} // namespace ui

#include "ui/about_box.h"

#include "tasks/client_library.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace ui {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("ui::about_box", text);
}

} // namespace

QIcon application_icon()
{
    QIcon icon;
    for (const int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/icons/%1/belvorant-maintenance.png").arg(size), QSize(size, size));
    return icon;
}

QString about_text()
{
    // The three figures are versions, never names from a server: filling them in with arg() is safe.
    return tr("Manutenção em Bancos de Dados\n"
              "Versão %1\n\n"
              "Licença MIT\n"
              "Copyright © 2026 The Belvorant maintenance tool authors\n\n"
              "Qt %2\n"
              "Biblioteca cliente MySQL/MariaDB %3")
        .arg(QCoreApplication::applicationVersion(), QString::fromLatin1(qVersion()),
            tasks::client_library_version());
}

void show_about_box(QWidget* parent)
{
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("about_box"));
    box.setWindowTitle(tr("Sobre"));
    // The version comes from outside the program's own texts (git); it is shown as it is, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(about_text());
    box.setIconPixmap(application_icon().pixmap(48, 48));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace ui

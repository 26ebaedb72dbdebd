// Entry point: client library first (before any thread), then the application, the window and the event loop.
#include "tasks/mysql_client.h"
#include "ui/maintenance_app.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    const tasks::ClientLibrary client_library;
    QApplication app(argc, argv);
    ui::MaintenanceApp window;
    window.show();
    return app.exec();
}

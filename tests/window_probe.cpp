// The tool's own entry, with a test or a script driving the window over its standard input and output: it
// can start a run and close the window, and reports what happens, so a test can close a real process mid-task
// and the screenshot script can show a finished run.
//   PROBE_DATABASE, PROBE_FUNCTION  start a run over every table of that database once it is listed
#include "tasks/mysql_client.h"
#include "tasks/retired_tasks.h"
#include "ui/maintenance_app.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    const tasks::ClientLibrary client_library;
    QApplication app(argc, argv);
    int result = 0;
    {
        ui::MaintenanceApp window;
        window.set_message_presenter([](QWidget*, const ui::Message& message) {
            say(QStringLiteral("message ") + message.title + QStringLiteral(": ") + message.text);
            return true;
        });
        window.show();

        const QString database = qEnvironmentVariable("PROBE_DATABASE");
        QTimer starter;
        QDeadlineTimer settle(10000);
        if (!database.isEmpty()) {
            QObject::connect(&starter, &QTimer::timeout, &window, [&] {
                auto* databases = window.findChild<QComboBox*>(QStringLiteral("db_combo"));
                auto* tables = window.findChild<QTableWidget*>(QStringLiteral("table_grid"));
                if (databases->currentText() != database) {
                    // The first database's listings end before the choice changes, so none of them is abandoned
                    // (an abandoned listing's connection is cut, and a test counts connections that never quit).
                    const bool kinds_shown = tables->rowCount() > 0 && tables->item(0, 1) != nullptr
                        && tables->item(0, 1)->toolTip().contains(QStringLiteral(" — "));
                    if (databases->count() == 0
                        || ((!kinds_shown || tasks::retired_count() > 0) && !settle.hasExpired()))
                        return;
                    databases->setCurrentText(database);
                    return;
                }
                if (tables->rowCount() == 0)
                    return;
                starter.stop();
                window.findChild<QComboBox*>(QStringLiteral("func_combo"))
                    ->setCurrentText(qEnvironmentVariable("PROBE_FUNCTION", QStringLiteral("Check")));
                window.findChild<QPushButton*>(QStringLiteral("execute_button"))->click();
                say(QStringLiteral("run started"));
            });
            starter.start(50);
        }

        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
            char buffer[64];
            const ssize_t read_bytes = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (read_bytes <= 0 || QByteArray(buffer, static_cast<int>(read_bytes)).contains("close")) {
                input.setEnabled(false);
                window.close();
                say(QStringLiteral("window closed, visible=") + (window.isVisible() ? u'1' : u'0'));
            }
        });

        result = app.exec();
        say(QStringLiteral("event loop ended ") + QString::number(result));
    }
    const bool all_ended = tasks::wait_for_retired();
    say(QStringLiteral("tasks ended"));
    return all_ended ? result : tasks::leave(result);
}

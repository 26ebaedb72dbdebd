// The window's part of the program, a private library the program loads only when it opens the window, so that a
// run without a window never loads Qt Gui, Qt Widgets and what they bring (fontconfig, X11, ...). Everything of
// the window lives in here, its copies of the tasks' state included: the program hands over before it uses any.
#include "app/window_entry.h"
#include "tasks/mysql_client.h"
#include "tasks/retired_tasks.h"
#include "ui/maintenance_app.h"

#include <QApplication>
#include <QGuiApplication>
#include <QList>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

const QString program = QStringLiteral("belvorant-maintenance");

// While QApplication loads its platform plugin: a display that is named but cannot be reached (DISPLAY=:99
// with no X server there) makes Qt warn, then end the process with its fatal text about reinstalling the
// application and exit status 134. What the plugin says is held back; a fatal message becomes the one line of
// a start without a display and exit status 1, and anything else is passed on once the application stands.
class PlatformStart final {
public:
    PlatformStart() { previous_ = qInstallMessageHandler(&PlatformStart::hold); }
    ~PlatformStart()
    {
        qInstallMessageHandler(previous_);
        for (const Held& message : held_)
            previous_(message.type, QMessageLogContext(), message.text);
    }
    Q_DISABLE_COPY_MOVE(PlatformStart)

private:
    struct Held {
        QtMsgType type;
        QString text;
    };

    static void hold(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtFatalMsg) {
            QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
            if (display.isEmpty())
                display = qEnvironmentVariable("DISPLAY");
            // With a platform named but no display at all (QT_QPA_PLATFORM=xcb), there is nothing to name.
            const QString why = display.isEmpty() ? QStringLiteral("the platform plugin could not start")
                                                  : QStringLiteral("cannot connect to '") + display + u'\'';
            const QString line = program + QStringLiteral(": no display to open the window on (") + why + u')'
                + QString::fromLatin1(app::no_display_advice);
            std::fputs(line.toLocal8Bit().constData(), stderr);
            std::fflush(stderr);
            std::_Exit(1);
        }
        held_.append({type, text});
    }

    static inline QtMessageHandler previous_ = nullptr;
    static inline QList<Held> held_;
};

} // namespace

extern "C" Q_DECL_EXPORT int belvorant_maintenance_window(int argc, char* argv[])
{
    QGuiApplication::setDesktopFileName(QStringLiteral(BELVORANT_APP_ID));
    // The client library's initialisation also ignores SIGPIPE for the whole process, and that must stay so: a
    // cut TLS connection makes OpenSSL write its alert on a socket that is shut down.
    const tasks::ClientLibrary client_library;
    std::optional<PlatformStart> platform_start(std::in_place);
    QApplication application(argc, argv);
    platform_start.reset();
    int code = 0;
    {
        ui::MaintenanceApp window;
        window.show();
        code = application.exec();
    }
    // Closing hid the window at once; the process ends as soon as no task is left that has something on the
    // server, and never waits for one that has sent nothing.
    return tasks::leave(code);
}

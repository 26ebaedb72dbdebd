// Entry point: no core file, then the command line and the display are settled with no window, no display
// connection and no database connection; then the client library (before any thread), the application, the
// window and the event loop.
#include "cli/command_line_run.h"
#include "cli/run_request.h"
#include "tasks/mysql_client.h"
#include "tasks/retired_tasks.h"
#include "ui/maintenance_app.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QList>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/resource.h>

namespace {

constexpr int exit_usage = 2;

const QString program = QStringLiteral("belvorant-maintenance");

// The password is kept in this process's memory: a crash must not leave it in a core file. Only the limit is
// lowered; the process stays dumpable, so a debugger can still attach as usual.
void forbid_core_files()
{
    const rlimit none {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// Qt's own options (QGuiApplication's, QApplication's and the X11 plugin's). QApplication takes them out of
// the arguments itself; they are declared here only so that the parser lets them by, unlisted in --help.
void allow_qt_options(QCommandLineParser& parser)
{
    for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
             "geometry", "qwindowtitle", "title", "qwindowicon", "icon", "session", "display", "name", "visual",
             "style", "stylesheet", "qmljsdebugger"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : {"reverse", "widgetcount", "sync", "nograb", "dograb", "testability"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

QString help_text(const QCommandLineParser& parser)
{
    // Without a QCoreApplication the parser cannot know the program's name.
    QString text = parser.helpText();
    text.replace(QStringLiteral("<executable_name>"), program);
    return text
        + QStringLiteral(
            "\n"
            "Settings:\n"
            "  Each connection setting comes from the first of: the environment variables\n"
            "  DB_HOST, DB_PORT, DB_USER and DB_PASSWORD; the [client], [client-server] and\n"
            "  [client-mariadb] groups of the MySQL option files /etc/my.cnf,\n"
            "  /etc/mysql/my.cnf, $MARIADB_HOME/my.cnf (or $MYSQL_HOME/my.cnf) and\n"
            "  ~/.my.cnf, in that order, and of the files they !include or !includedir\n"
            "  (host, port, user, password, socket, protocol, connect-timeout, and TLS:\n"
            "  ssl, ssl-ca, ssl-verify-server-cert, ssl-cert, ssl-key, tls-version, ...;\n"
            "  the later line wins); then, as the client library reads them, MYSQL_PWD\n"
            "  for the password, MYSQL_UNIX_PORT (else MARIADB_UNIX_PORT) for the socket\n"
            "  and MYSQL_TCP_PORT for the port; the defaults: localhost through the\n"
            "  local server's socket, port 3306 (the mysql entry of /etc/services), user\n"
            "  belvorant, no password. A group suffix (--defaults-group-suffix, else\n"
            "  MARIADB_GROUP_SUFFIX, else MYSQL_GROUP_SUFFIX) adds [client_SUFFIX],\n"
            "  [client-server_SUFFIX] and [client-mariadb_SUFFIX] to the groups read; they\n"
            "  do not outrank the others: the later line in reading order wins. An option\n"
            "  that stops the server's own clients refuses every connection.\n"
            "\n"
            "  Qt's own options (-platform, -display, -style, -qwindowgeometry, ...) are\n"
            "  passed on to Qt.\n");
}

// Without any of these, Qt's platform plugin would abort the process with a message about reinstalling it.
bool display_named(const QCommandLineParser& parser)
{
    return parser.isSet(QStringLiteral("platform")) || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
        || !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

const QString no_display_advice =
    QStringLiteral("; start it in a desktop session, or on a virtual display with xvfb-run -a.\n");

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
            print(stderr, program + QStringLiteral(": no display to open the window on (") + why + u')'
                    + no_display_advice);
            std::fflush(stderr);
            std::_Exit(1);
        }
        held_.append({type, text});
    }

    static inline QtMessageHandler previous_ = nullptr;
    static inline QList<Held> held_;
};

} // namespace

int main(int argc, char* argv[])
{
    forbid_core_files();
    QCoreApplication::setApplicationName(program);
    QCoreApplication::setApplicationVersion(QStringLiteral(BELVORANT_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(BELVORANT_APP_ID));

    QCommandLineParser parser;
    // Qt's options are single-dash words (-platform), not bundles of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Runs CHECK, OPTIMIZE or REPAIR TABLE over the tables of the MySQL/MariaDB\n"
        "databases whose names begin with belvorant, in a window (in Portuguese)."));
    const QCommandLineOption help_option({QStringLiteral("h"), QStringLiteral("help")},
        QStringLiteral("Displays this help and exits."));
    const QCommandLineOption version_option({QStringLiteral("v"), QStringLiteral("version")},
        QStringLiteral("Displays the version and exits."));
    const QCommandLineOption suffix_option(QStringLiteral("defaults-group-suffix"),
        QStringLiteral("Also reads the option files' groups [client<suffix>],\n"
                       "[client-server<suffix>] and [client-mariadb<suffix>], as\n"
                       "the server's own clients do."),
        QStringLiteral("suffix"));
    parser.addOption(help_option);
    parser.addOption(version_option);
    parser.addOption(suffix_option);
    allow_qt_options(parser);
    const cli::RunOptions run_options;
    run_options.add_to(parser);

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // With --run, every usage error means the run did not happen: the monitoring plugins' UNKNOWN.
    const bool run_mode = cli::RunOptions::asked_in(arguments);
    const int usage_status = run_mode ? cli::exit_run_usage : exit_usage;
    if (!parser.parse(arguments)) {
        print(stderr, program + QStringLiteral(": ") + parser.errorText() + QStringLiteral("\nTry '") + program
                + QStringLiteral(" --help' for more information.\n"));
        return usage_status;
    }
    if (parser.isSet(help_option)) {
        print(stdout, help_text(parser));
        return 0;
    }
    if (parser.isSet(version_option)) {
        print(stdout, program + u' ' + QCoreApplication::applicationVersion() + u'\n');
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, program + QStringLiteral(": unexpected argument '") + parser.positionalArguments().first()
                + QStringLiteral("'.\nTry '") + program + QStringLiteral(" --help' for more information.\n"));
        return usage_status;
    }
    const cli::RunOptions::Reading reading = run_options.read(parser);
    if (!reading.error.isEmpty()) {
        print(stderr, program + QStringLiteral(": ") + reading.error + QStringLiteral("\nTry '") + program
                + QStringLiteral(" --help' for more information.\n"));
        return usage_status;
    }
    // The clients take a suffix from their command line before MARIADB_GROUP_SUFFIX, and that before
    // MYSQL_GROUP_SUFFIX: handed on as the first variable, it is read as the one reading of the settings reads
    // the others, also on "Conectar novamente".
    if (parser.isSet(suffix_option))
        qputenv("MARIADB_GROUP_SUFFIX", parser.value(suffix_option).toLocal8Bit());
    if (reading.request) {
        // No window, no display, no GUI plugin: a Qt Core application and the run.
        const tasks::ClientLibrary client_library;
        QCoreApplication app(argc, argv);
        const int code = cli::run_without_window(*reading.request, tasks::ConnectionSettings::read());
        return tasks::leave(code);
    }
    if (!display_named(parser)) {
        print(stderr, program
                + QStringLiteral(": no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)")
                + no_display_advice);
        return 1;
    }

    // The client library's initialisation also ignores SIGPIPE for the whole process, and that must stay so: a
    // cut TLS connection makes OpenSSL write its alert on a socket that is shut down.
    const tasks::ClientLibrary client_library;
    std::optional<PlatformStart> platform_start(std::in_place);
    QApplication app(argc, argv);
    platform_start.reset();
    int code = 0;
    {
        ui::MaintenanceApp window;
        window.show();
        code = app.exec();
    }
    // Closing hid the window at once; the process ends as soon as no task is left that has something on the
    // server, and never waits for one that has sent nothing.
    return tasks::leave(code);
}

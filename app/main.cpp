// Entry point: no core file, then the command line and the display are settled with no window, no display
// connection and no database connection; then either the run without a window (Qt Core only) or the window,
// whose libraries (Qt Gui and Widgets and all they bring) only its private part loads.
#include "app/window_entry.h"
#include "cli/command_line_run.h"
#include "cli/run_request.h"
#include "tasks/mysql_client.h"
#include "tasks/retired_tasks.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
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

// The window's private library: where the package installs it, relative to the program (BELVORANT_WINDOW_DIR,
// from bin/ to the library folder), else beside the program, where the build tree has it. The program's own
// path, not the working folder's or the environment's, so that nothing else is loaded in its place.
int open_window(int argc, char* argv[])
{
    std::error_code failed;
    const std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe", failed);
    QString why = failed ? QString::fromLocal8Bit(failed.message()) : QStringLiteral("not found");
    for (const char* folder : {BELVORANT_WINDOW_DIR, "."}) {
        if (failed)
            break;
        const std::filesystem::path library = own.parent_path() / folder / BELVORANT_WINDOW_LIBRARY;
        if (!std::filesystem::exists(library))
            continue;
        // Kept to itself (RTLD_LOCAL), and every symbol bound now: a broken install fails here, not mid-run.
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        void* entry = handle != nullptr ? dlsym(handle, app::window_entry) : nullptr;
        if (entry == nullptr) {
            why = QString::fromLocal8Bit(dlerror());
            break;
        }
        return reinterpret_cast<decltype(&belvorant_maintenance_window)>(entry)(argc, argv);
    }
    print(stderr, program + QStringLiteral(": the window's part of the program (")
            + QStringLiteral(BELVORANT_WINDOW_LIBRARY) + QStringLiteral(") could not be loaded: ") + why + u'\n');
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    forbid_core_files();
    QCoreApplication::setApplicationName(program);
    QCoreApplication::setApplicationVersion(QStringLiteral(BELVORANT_VERSION));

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
        QCoreApplication application(argc, argv);
        const int code = cli::run_without_window(*reading.request, tasks::ConnectionSettings::read());
        // Everything the run had to say is written and flushed, the metrics file renamed into place: the process
        // ends without tearing down Qt and the client library first.
        return tasks::leave(code, tasks::Teardown::skipped);
    }
    if (!display_named(parser)) {
        print(stderr, program
                + QStringLiteral(": no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)")
                + QString::fromLatin1(app::no_display_advice));
        return 1;
    }

    return open_window(argc, argv);
}

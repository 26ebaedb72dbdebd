// The program as a user or a packager meets it, without a server: its command line (--help, --version, Qt's
// own options, wrong arguments), a start without a display, a process that can leave no core file; and the
// window's own identity: its icon, "Sobre" (F1), and its size on a screen too small for it (the offscreen
// screen this program runs on is 640x480, see tests/CMakeLists.txt).
#include "ui/about_box.h"
#include "ui/screen_fit.h"
#include "window_driver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <mysql.h>
#include <sys/resource.h>

using namespace testing;

namespace {

const QString program = QStringLiteral(MAINTENANCE_EXE);
const QString version = QStringLiteral(BELVORANT_VERSION);

// The environment of a user with no display, and with a server that refuses at once, should anything try to
// connect.
QProcessEnvironment without_display()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("DB_HOST"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("DB_PORT"), QString::number(closed_port()));
    return env;
}

QStringList lines_of(const QByteArray& text)
{
    return QString::fromLocal8Bit(text).split(u'\n', Qt::SkipEmptyParts);
}

// The fields of one line of /proc/PID/limits, e.g. {"0", "0", "bytes"} for "Max core file size".
QStringList limit_of(qint64 pid, const QString& name)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    for (const QString& line : QString::fromLatin1(limits.readAll()).split(u'\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    }
    return {};
}

bool maps_contain(qint64 pid, const QByteArray& library)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

class TestApplication final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void command_line_data();
    void command_line();
    void no_core_file_and_qt_takes_its_own_options();
    void a_run_without_a_window_loads_no_gui_library();
    void the_window_part_data();
    void the_window_part();
    void fitted_window_size_data();
    void fitted_window_size();
    void opens_within_a_smaller_screen();
    void has_its_own_icon();
    void f1_shows_about();
};

void TestApplication::initTestCase()
{
    // Nothing listens: the window's database listing fails at once, into the recorder.
    qputenv("DB_HOST", "127.0.0.1");
    qputenv("DB_PORT", QByteArray::number(closed_port()));
    // The program's entry point sets this; the in-process window here has no entry point of its own.
    QCoreApplication::setApplicationVersion(version);
}

void TestApplication::command_line_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QStringList>("out_has");  // texts the standard output holds
    QTest::addColumn<QStringList>("err_has");  // texts the error output holds
    QTest::addColumn<int>("err_lines");        // lines of error output
    QTest::addColumn<QString>("display");      // DISPLAY, if set

    const QStringList none;
    const QStringList help {QStringLiteral("Usage: belvorant-maintenance [options]"), QStringLiteral("--version"),
        QStringLiteral("DB_HOST"), QStringLiteral("DB_PASSWORD"), QStringLiteral("~/.my.cnf"),
        QStringLiteral("[client]"), QStringLiteral("ssl-ca"), QStringLiteral("-platform"),
        QStringLiteral("--defaults-group-suffix"), QStringLiteral("MYSQL_GROUP_SUFFIX"), QStringLiteral("MYSQL_PWD")};
    const QStringList version_line {QStringLiteral("belvorant-maintenance ") + version + u'\n'};
    QTest::newRow("--help: the usage and where the settings come from")
        << QStringList {QStringLiteral("--help")} << 0 << help << none << 0 << QString();
    QTest::newRow("-h after Qt's own options")
        << QStringList {QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("-reverse"),
               QStringLiteral("-h")}
        << 0 << help << none << 0 << QString();
    QTest::newRow("--version: the name and this build's version")
        << QStringList {QStringLiteral("--version")} << 0 << version_line << none << 0 << QString();
    QTest::newRow("-v after -platform and -qwindowgeometry")
        << QStringList {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-qwindowgeometry"),
               QStringLiteral("800x600"), QStringLiteral("-v")}
        << 0 << version_line << none << 0 << QString();
    QTest::newRow("an unknown option: named, and exit code 2")
        << QStringList {QStringLiteral("--frobnicate")} << 2 << none
        << QStringList {QStringLiteral("Unknown option 'frobnicate'"), QStringLiteral("--help")} << 2 << QString();
    QTest::newRow("an unknown option after a Qt one")
        << QStringList {QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("-bogus")} << 2 << none
        << QStringList {QStringLiteral("Unknown option 'bogus'")} << 2 << QString();
    QTest::newRow("a Qt option without its value")
        << QStringList {QStringLiteral("-platform")} << 2 << none << QStringList {QStringLiteral("platform")} << 2
        << QString();
    QTest::newRow("a stray argument") << QStringList {QStringLiteral("belvorant")} << 2 << none
                                      << QStringList {QStringLiteral("'belvorant'")} << 2 << QString();
    QTest::newRow("no display: one clear line, exit code 1, no abort")
        << QStringList() << 1 << none << QStringList {QStringLiteral("no display"), QStringLiteral("xvfb-run")} << 1
        << QString();
    // A display no X server answers on: Qt's platform plugin would abort the process with exit status 134.
    QString unreachable;
    for (int number = 97; unreachable.isEmpty(); ++number) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            unreachable = QStringLiteral(":%1").arg(number);
    }
    QTest::newRow("a display nobody answers on: the same clear line, exit code 1, no abort")
        << QStringList() << 1 << none
        << QStringList {QStringLiteral("no display"), QStringLiteral("xvfb-run"), unreachable} << 1 << unreachable;
}

void TestApplication::command_line()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exit_code);
    QFETCH(QStringList, out_has);
    QFETCH(QStringList, err_has);
    QFETCH(int, err_lines);
    QFETCH(QString, display);

    QProcess process;
    QProcessEnvironment env = without_display();
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    QVERIFY2(process.waitForFinished(20000), "the program did not end by itself");
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exit_code);
    for (const QString& text : out_has) {
        QVERIFY2(QString::fromLocal8Bit(out).contains(text),
            qPrintable(text + QStringLiteral(" not in: ") + QString::fromLocal8Bit(out)));
    }
    for (const QString& text : err_has) {
        QVERIFY2(QString::fromLocal8Bit(err).contains(text),
            qPrintable(text + QStringLiteral(" not in: ") + QString::fromLocal8Bit(err)));
    }
    QCOMPARE(lines_of(err).size(), err_lines);
    if (exit_code != 0)
        QCOMPARE(out, QByteArray());
}

void TestApplication::no_core_file_and_qt_takes_its_own_options()
{
    QProcess process;
    process.setProcessEnvironment(without_display());
    {
        // The program must lower the limit itself, so it starts with one above 0, taken from this process.
        rlimit own {};
        QVERIFY(getrlimit(RLIMIT_CORE, &own) == 0);
        const auto restore = qScopeGuard([own] { setrlimit(RLIMIT_CORE, &own); });
        rlimit raised {RLIM_INFINITY, RLIM_INFINITY};
        if (setrlimit(RLIMIT_CORE, &raised) != 0) {
            raised = {own.rlim_max, own.rlim_max};
            if (own.rlim_max == 0 || setrlimit(RLIMIT_CORE, &raised) != 0)
                QSKIP("this process may not raise its core size limit above 0");
        }
        // No display but -platform: Qt must get the option and load that platform, where the window opens and
        // waits on its "Erro" box (the server refuses).
        process.start(program, {QStringLiteral("-platform"), QStringLiteral("offscreen")});
        QVERIFY(process.waitForStarted(10000));
    }
    const auto stop = qScopeGuard([&process] {
        process.kill();
        process.waitForFinished(10000);
    });
    const qint64 pid = process.processId();
    QTRY_VERIFY2_WITH_TIMEOUT(maps_contain(pid, "libqoffscreen.so") || process.state() == QProcess::NotRunning,
        "Qt never loaded the offscreen platform", 20000);
    QVERIFY2(process.state() == QProcess::Running, process.readAllStandardError().constData());

    QCOMPARE(limit_of(pid, QStringLiteral("Max core file size")),
        (QStringList {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("bytes")}));
}

void TestApplication::a_run_without_a_window_loads_no_gui_library()
{
    // What the dynamic loader loads as the program starts, before anything of its own runs: all that a run
    // without a window, --help or --version ever loads.
    QProcess process;
    QProcessEnvironment env = without_display();
    env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.start(program, {QStringLiteral("--version")});
    QVERIFY(process.waitForFinished(20000));
    const QString loaded = QString::fromLocal8Bit(process.readAllStandardOutput());
    QVERIFY2(loaded.contains(QStringLiteral("libQt6Core.so")), qPrintable(loaded));
    QVERIFY2(loaded.contains(QStringLiteral("libmariadb.so")), qPrintable(loaded));
    for (const QString& gui : {QStringLiteral("libQt6Gui"), QStringLiteral("libQt6Widgets"), QStringLiteral("libX11"),
             QStringLiteral("libfontconfig"), QStringLiteral("libEGL")})
        QVERIFY2(!loaded.contains(gui), qPrintable(gui + QStringLiteral(" loaded: ") + loaded));
}

void TestApplication::the_window_part_data()
{
    QTest::addColumn<bool>("installed");

    QTest::newRow("where the package installs it, from the program's folder") << true;
    QTest::newRow("missing: one clear line, exit code 1") << false;
}

void TestApplication::the_window_part()
{
    QFETCH(bool, installed);

    // The program alone in a bin/ folder, its window's library where the package puts it, or nowhere.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("bin")));
    const QString copy = root.filePath(QStringLiteral("bin/belvorant-maintenance"));
    QVERIFY(QFile::copy(program, copy));
    const QString library = QStringLiteral(WINDOW_LIBRARY);
    if (installed) {
        const QString folder = QDir::cleanPath(root.filePath(QStringLiteral("bin/") + QStringLiteral(WINDOW_DIR)));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(library, folder + u'/' + QFileInfo(library).fileName()));
    }

    QProcess process;
    process.setProcessEnvironment(without_display());
    process.start(copy, {QStringLiteral("-platform"), QStringLiteral("offscreen")});
    const auto stop = qScopeGuard([&process] {
        process.kill();
        process.waitForFinished(10000);
    });
    QVERIFY(process.waitForStarted(10000));
    if (!installed) {
        QVERIFY(process.waitForFinished(20000));
        const QByteArray err = process.readAllStandardError();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(lines_of(err).size(), 1);
        QVERIFY2(err.contains(QFileInfo(library).fileName().toLocal8Bit()), err.constData());
        return;
    }
    // The window opens, on the platform the command line named, and waits on its "Erro" box.
    QTRY_VERIFY2_WITH_TIMEOUT(
        maps_contain(process.processId(), "libqoffscreen.so") || process.state() == QProcess::NotRunning,
        "Qt never loaded the offscreen platform", 20000);
    QVERIFY2(process.state() == QProcess::Running, process.readAllStandardError().constData());
}

void TestApplication::fitted_window_size_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("fitted");

    const QSize minimum(900, 420);
    QTest::newRow("a screen that holds it: 1400x700 kept") << QSize(1920, 1050) << minimum << QSize(1400, 700);
    QTest::newRow("xvfb's default 1280x1024: the screen's width") << QSize(1280, 1024) << minimum << QSize(1280, 700);
    QTest::newRow("a wide, short screen: the screen's height") << QSize(1920, 560) << minimum << QSize(1400, 560);
    QTest::newRow("a screen smaller than the layout: the layout's minimum")
        << QSize(640, 400) << minimum << QSize(900, 420);
}

void TestApplication::fitted_window_size()
{
    QFETCH(QSize, available);
    QFETCH(QSize, minimum);
    QFETCH(QSize, fitted);
    QCOMPARE(ui::fitted_window_size(QSize(1400, 700), available, minimum), fitted);
}

void TestApplication::opens_within_a_smaller_screen()
{
    WindowDriver window;
    const QSize available = window.app.screen()->availableGeometry().size();
    const QSize minimum = window.app.minimumSizeHint();
    // The screen this program runs on: narrower than the layout's minimum, taller than its minimum height.
    QVERIFY2(available.width() < minimum.width() && available.height() < 700 && available.height() > minimum.height(),
        qPrintable(QStringLiteral("screen %1x%2, layout minimum %3x%4")
                .arg(available.width())
                .arg(available.height())
                .arg(minimum.width())
                .arg(minimum.height())));

    window.app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.app));
    QCOMPARE(window.app.size(), QSize(minimum.width(), available.height()));
    // The footer, with "Cancelar", is on the screen.
    const QPoint cancel_bottom =
        window.cancel_button()->mapTo(&window.app, QPoint(0, window.cancel_button()->height()));
    QVERIFY(cancel_bottom.y() <= available.height());
}

void TestApplication::has_its_own_icon()
{
    WindowDriver window;
    const QIcon icon = window.app.windowIcon();
    for (const int size : {16, 48}) {
        QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
        QVERIFY(!icon.pixmap(size, size).toImage().isNull());
    }
}

void TestApplication::f1_shows_about()
{
    WindowDriver window;
    window.app.show();
    window.app.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window.app));

    // Answers the one box this test opens, and no other; gives up after a bound so a missing box fails the test.
    QString title;
    QString text;
    QTimer closer;
    QElapsedTimer waited;
    waited.start();
    connect(&closer, &QTimer::timeout, &closer, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && box->objectName() == u"about_box") {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        } else if (waited.elapsed() < 10000) {
            return;
        }
        closer.stop();
    });
    closer.start(10);
    QTest::keyClick(&window.app, Qt::Key_F1);
    QTRY_VERIFY_WITH_TIMEOUT(!closer.isActive(), 15000);

    QCOMPARE(title, QStringLiteral("Sobre"));
    const QStringList lines = text.split(u'\n');
    const QStringList expected {QStringLiteral("Manutenção em Bancos de Dados"), QStringLiteral("Versão ") + version,
        QStringLiteral("Licença MIT"), QStringLiteral("Qt ") + QString::fromLatin1(qVersion()),
        QStringLiteral("Biblioteca cliente MySQL/MariaDB ") + QString::fromUtf8(mysql_get_client_info())};
    for (const QString& line : expected)
        QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral(" not in: ") + text));
}

QTEST_MAIN(TestApplication)
#include "tst_application.moc"

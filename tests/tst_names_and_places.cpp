// Names from the server and where the window shows them, on real widgets against the private server: the
// caption reads a name as plain text and never widens the window or squeezes the bar; database names that
// look alike are told apart in the box and run exactly; a copy keeps names with tabs and line breaks in one
// cell each; a message box stands in the middle of its window.
#include "window_driver.h"

#include "ui/caption_label.h"

#include <QAction>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextDocument>
#include <QTimer>

#include <memory>
#include <optional>

using namespace testing;

namespace {

const QString names_db = QStringLiteral("belvorant_nomes");

// Closes the one message box that comes up while this lives, once it has stood still for a few turns, and
// keeps where its middle was then. Bounded: it gives up after ten seconds.
class BoxCloser final {
public:
    BoxCloser()
    {
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, &poll, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return;
            const QPoint centre = box->frameGeometry().center();
            steady = centre == last ? steady + 1 : 0;
            last = centre;
            if (steady < 3)
                return;
            box_centre = centre;
            title = box->windowTitle();
            poll.stop();
            box->done(QMessageBox::Ok);
        });
        poll.start();
        QTimer::singleShot(10000, &poll, [this] {
            poll.stop();
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
    }
    Q_DISABLE_COPY_MOVE(BoxCloser)

    std::optional<QPoint> box_centre;
    QString title;

private:
    QTimer poll;
    QPoint last;
    int steady = 0;
};

} // namespace

class TestNamesAndPlaces final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void the_caption_never_widens_the_window_and_reads_names_as_text();
    void database_names_that_look_alike_are_told_apart();
    void a_copy_keeps_each_name_in_one_cell();
    void a_box_stands_in_the_middle_of_the_window_data();
    void a_box_stands_in_the_middle_of_the_window();

private:
    std::unique_ptr<AdminSession> admin;
    QStringList created;
};

void TestNamesAndPlaces::initTestCase()
{
    PrivateServer::use();
    admin = std::make_unique<AdminSession>();
}

void TestNamesAndPlaces::cleanupTestCase()
{
    for (const QString& database : std::as_const(created))
        admin->exec(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(database));
}

void TestNamesAndPlaces::the_caption_never_widens_the_window_and_reads_names_as_text()
{
    // The server takes markup in a name; a wide letter makes the long name too long for a 1000 px footer.
    const QString marked_up = QStringLiteral("pedidos<b>2024</b>");
    const QString long_name = QStringLiteral("notas<br>fiscais_") + QString(47, u'W');
    QCOMPARE(long_name.size(), 64);
    admin->recreate_database(names_db,
        {QStringLiteral("CREATE TABLE ") + quoted(marked_up) + QStringLiteral(" (id INT) ENGINE=MyISAM"),
            QStringLiteral("CREATE TABLE ") + quoted(long_name) + QStringLiteral(" (id INT) ENGINE=MyISAM")});
    admin->exec(QStringLiteral("USE mysql"));
    created.append(names_db);

    WindowDriver window;
    window.app.resize(1000, 700);
    window.app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.app));
    QVERIFY(window.choose_database(names_db, {long_name, marked_up}));
    auto* caption = window.child<ui::CaptionLabel>("run_status_label");
    QCOMPARE(caption->textFormat(), Qt::PlainText);
    QCoreApplication::processEvents();
    const int least_width = window.app.minimumSizeHint().width();
    const int bar_width = window.progress_bar()->width();
    QVERIFY(least_width <= 1000);

    AdminSession locker(names_db);
    locker.exec(QStringLiteral("LOCK TABLES ") + quoted(long_name) + QStringLiteral(" WRITE"));
    window.press(window.execute_button());
    QVERIFY(admin->wait_for_statement(QStringLiteral("CHECK TABLE `notas<br>%")));
    const QRegularExpression whole(QStringLiteral("^Verificando ") + QRegularExpression::escape(long_name)
        + QStringLiteral(" — 1 de 2 — \\d+:\\d\\d$"));
    QVERIFY2(QTest::qWaitFor([&] { return whole.match(caption->caption()).hasMatch(); }, 5000),
        qPrintable(caption->caption()));
    QCoreApplication::processEvents();

    // The name is cut in the middle; what the caption says about it stays whole, and fits its room.
    const QString shown = caption->text();
    QVERIFY2(shown.startsWith(QStringLiteral("Verificando notas<br>")) && shown.contains(u'…')
            && QRegularExpression(QStringLiteral("W — 1 de 2 — \\d+:\\d\\d$")).match(shown).hasMatch(),
        qPrintable(shown));
    QVERIFY(QFontMetrics(caption->font()).horizontalAdvance(shown) <= caption->contentsRect().width());
    // The tooltip holds the whole text, shown as text though it looks like markup.
    QTextDocument tooltip;
    tooltip.setHtml(caption->toolTip());
    QCOMPARE(tooltip.toPlainText(), caption->caption());
    QVERIFY(caption->toolTip() != caption->caption());
    QCOMPARE(window.app.width(), 1000);
    QCOMPARE(window.app.minimumSizeHint().width(), least_width);
    QCOMPARE(window.progress_bar()->width(), bar_width);

    locker.exec(QStringLiteral("UNLOCK TABLES"));
    QVERIFY(window.wait_for_messages(1));
    QCoreApplication::processEvents();
    QCOMPARE(window.app.width(), 1000);
    QCOMPARE(window.app.minimumSizeHint().width(), least_width);
    QCOMPARE(window.progress_bar()->width(), bar_width);
    // The markup went to the grid as the server's text.
    QCOMPARE(window.result_lines().last().first(), names_db + u'.' + marked_up);
}

void TestNamesAndPlaces::database_names_that_look_alike_are_told_apart()
{
    struct Database {
        QString name;
        QString shown;
        QString table;
    };
    const QString prefix = QStringLiteral("belvorant_nomes_");
    const QList<Database> databases = {
        {prefix + QStringLiteral("x"), prefix + QStringLiteral("x"), QStringLiteral("t_simples")},
        {prefix + QStringLiteral("x\u200B"), prefix + QStringLiteral("x⟨U+200B⟩"), QStringLiteral("t_zwsp")},
        {prefix + QStringLiteral("x\uFEFF"), prefix + QStringLiteral("x⟨U+FEFF⟩"), QStringLiteral("t_bom")},
        {prefix + QStringLiteral("x\u00A0"), prefix + QStringLiteral("x⟨U+00A0⟩"), QStringLiteral("t_nbsp")},
        // Letters and their marks are no invisible characters: shown as they are.
        {prefix + QStringLiteral("caf\u00E9"), prefix + QStringLiteral("caf\u00E9"), QStringLiteral("t_composto")},
        {prefix + QStringLiteral("cafe\u0301"), prefix + QStringLiteral("cafe\u0301"), QStringLiteral("t_decomposto")},
    };
    for (const Database& database : databases) {
        admin->recreate_database(
            database.name, {QStringLiteral("CREATE TABLE ") + quoted(database.table) + QStringLiteral(" (id INT)")});
        created.append(database.name);
    }
    admin->exec(QStringLiteral("USE mysql"));

    WindowDriver window;
    QComboBox* box = window.db_combo();
    QVERIFY(QTest::qWaitFor([&] { return box->findData(databases.last().name) >= 0; }, 20000));
    for (const Database& database : databases) {
        const int item = box->findData(database.name);
        QVERIFY2(item >= 0, qPrintable(database.shown));
        QCOMPARE(box->itemText(item), database.shown);
        QCOMPARE(box->itemData(item, Qt::ToolTipRole).toString(), database.name);
    }

    // The run goes to exactly the one picked.
    const Database& picked = databases[1];
    QVERIFY(window.choose_database(picked.name, {picked.table}));
    QVERIFY(window.wait_for_background_listings());
    admin->clear_general_log();
    window.press(window.execute_button());
    QVERIFY(window.wait_for_messages(1));
    QCOMPARE(admin->logged_statements(QStringLiteral("Init DB")), QStringList{picked.name});
    QCOMPARE(maintenance_statements(*admin), QStringList{QStringLiteral("CHECK TABLE `t_zwsp` Quick")});
    QCOMPARE(window.result_lines().first().first(), picked.name + QStringLiteral(".t_zwsp"));
}

// Table names with a tab, a line break and a double quote, which the server accepts: "Copiar tudo" must still
// paste as one row of four cells per answer line.
void TestNamesAndPlaces::a_copy_keeps_each_name_in_one_cell()
{
    const QString database = QStringLiteral("belvorant_nomes_copia");
    const QStringList tables = {QStringLiteral("a\tb"), QStringLiteral("c\nd"), QStringLiteral("e\"f")};
    QStringList statements;
    for (const QString& table : tables)
        statements.append(QStringLiteral("CREATE TABLE ") + quoted(table) + QStringLiteral(" (id INT) ENGINE=MyISAM"));
    admin->recreate_database(database, statements);
    admin->exec(QStringLiteral("USE mysql"));
    created.append(database);

    WindowDriver window;
    QVERIFY(window.choose_database(database, tables));
    window.press(window.execute_button());
    QVERIFY(window.wait_for_messages(1));
    QCOMPARE(window.result_count(), 3);
    window.child<QAction>("copy_all_action")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(),
        QStringLiteral("Tabela\tOperação\tTipo de Mensagem\tTexto da Mensagem\n"
                       "\"belvorant_nomes_copia.a\tb\"\tcheck\tstatus\tOK\n"
                       "\"belvorant_nomes_copia.c\nd\"\tcheck\tstatus\tOK\n"
                       "\"belvorant_nomes_copia.e\"\"f\"\tcheck\tstatus\tOK\n"));
}

void TestNamesAndPlaces::a_box_stands_in_the_middle_of_the_window_data()
{
    QTest::addColumn<bool>("at_start_up");
    QTest::newRow("the listing's \"Erro\" box, raised as the window starts") << true;
    QTest::newRow("a box of a window in place") << false;
}

void TestNamesAndPlaces::a_box_stands_in_the_middle_of_the_window()
{
    QFETCH(bool, at_start_up);
    // The window's own boxes, not a recorder: where they stand is the point.
    std::optional<EnvOverride> port;
    if (at_start_up)
        port.emplace("DB_PORT", QByteArray::number(closed_port()));
    BoxCloser closer;
    ui::MaintenanceApp app;
    app.setGeometry(240, 160, 1100, 640);
    app.show();
    if (!at_start_up) {
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QTimer::singleShot(0, &app, [&app] { app.on_error(QStringLiteral("Uma mensagem qualquer.")); });
    }
    QVERIFY(QTest::qWaitFor([&] { return closer.box_centre.has_value(); }, 15000));
    QCOMPARE(closer.title, QStringLiteral("Erro"));
    const QPoint offset = *closer.box_centre - app.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 4,
        qPrintable(QStringLiteral("the box's middle is %1,%2 from the window's").arg(offset.x()).arg(offset.y())));
}

BELVORANT_TEST_MAIN(TestNamesAndPlaces)
#include "tst_names_and_places.moc"

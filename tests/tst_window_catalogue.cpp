// The window's catalogue side against the private server: the database and table listings, the option box,
// the marking buttons, failures, the drop rule for a listing still at work, and the layout.
#include "window_driver.h"
#include "ui/result_model.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include <optional>

using namespace testing;

namespace {

const QString first_db = QStringLiteral("belvorant_w1");
const QString second_db = QStringLiteral("belvorant_w2");

using Window = WindowDriver;

QStringList tables_of(const QString& database)
{
    return first_column(AdminSession(database).query(QStringLiteral("SHOW TABLES")));
}

QList<Qt::CheckState> all(Qt::CheckState state, qsizetype count)
{
    return QList<Qt::CheckState>(count, state);
}

// How often the tool (the belvorant account, not an administrator session) sent the statement since the
// general log was cleared.
int tool_sent(AdminSession& admin, const QString& statement)
{
    return static_cast<int>(
        admin
            .query(
                QStringLiteral("SELECT argument FROM mysql.general_log WHERE command_type = 'Query' "
                               "AND user_host LIKE 'belvorant[belvorant]%' AND CONVERT(argument USING utf8mb4) = '%1'")
                    .arg(QString(statement).replace(u'\'', QStringLiteral("''"))))
            .size());
}

} // namespace

class TestWindowCatalogue final : public QObject {
    Q_OBJECT

private slots:
    void init();

    void lists_databases_then_the_first_ones_tables_once();
    void changing_the_database_empties_and_refills_the_grid();
    void changing_the_function_refills_the_options();
    void marking_buttons_set_every_check_cell();
    void no_prefixed_database_leaves_everything_empty();
    void failed_database_listing_shows_one_error_box();
    void a_new_choice_abandons_the_listing_at_work();
    void extra_space_goes_to_the_grids();

private:
    // Waits (bounded) until both listings of a fresh window have arrived.
    static bool wait_for_lists(Window& window);
    QStringList expected_databases;
};

void TestWindowCatalogue::init()
{
    PrivateServer::use();
    // Only this program's two databases carry the prefix, whatever other programs left behind.
    AdminSession admin;
    for (const QString& name : first_column(admin.query(QStringLiteral("SHOW DATABASES LIKE 'belvorant%'"))))
        admin.exec(QStringLiteral("DROP DATABASE ") + quoted(name));
    admin.recreate_database(first_db,
        {QStringLiteral("CREATE TABLE `alpha` (id INT)"), QStringLiteral("CREATE TABLE `Beta` (id INT)"),
            QStringLiteral("CREATE TABLE `gama_ção` (id INT)")});
    admin.recreate_database(
        second_db, {QStringLiteral("CREATE TABLE `x1` (id INT)"), QStringLiteral("CREATE TABLE `x2` (id INT)")});
    expected_databases = first_column(admin.query(QStringLiteral("SHOW DATABASES LIKE 'belvorant%'")));
}

bool TestWindowCatalogue::wait_for_lists(Window& window)
{
    return QTest::qWaitFor(
        [&window] { return window.db_combo()->count() == 2 && window.table_grid()->rowCount() == 3; }, 20000);
}

void TestWindowCatalogue::lists_databases_then_the_first_ones_tables_once()
{
    AdminSession admin;
    admin.clear_general_log();
    Window window;
    QVERIFY(wait_for_lists(window));

    QCOMPARE(window.database_names(), expected_databases);
    QCOMPARE(window.db_combo()->currentIndex(), 0);
    QCOMPARE(window.table_names(), tables_of(expected_databases.first()));
    QTableWidget* grid = window.table_grid();
    for (int row = 0; row < grid->rowCount(); ++row) {
        const QTableWidgetItem* check = grid->item(row, 0);
        QVERIFY(check != nullptr);
        QCOMPARE(check->flags(), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        QCOMPARE(check->checkState(), Qt::Checked);
        QVERIFY(check->text().isEmpty());
        QVERIFY(!grid->item(row, 1)->data(Qt::CheckStateRole).isValid());
    }
    QCOMPARE(window.recorder.messages.size(), 0);

    QCOMPARE(tool_sent(admin, QStringLiteral("SHOW DATABASES LIKE 'belvorant%'")), 1);
    QCOMPARE(tool_sent(admin, QStringLiteral("SHOW TABLES")), 1);
}

void TestWindowCatalogue::changing_the_database_empties_and_refills_the_grid()
{
    Window window;
    QVERIFY(wait_for_lists(window));
    window.table_grid()->item(0, 0)->setCheckState(Qt::Unchecked);

    window.db_combo()->setCurrentIndex(1);
    QCOMPARE(window.table_grid()->rowCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(window.table_names(), tables_of(expected_databases.at(1)), 20000);
    QCOMPARE(window.marks(), all(Qt::Checked, 2));

    // Back to the first database: a new listing, every row marked again.
    window.db_combo()->setCurrentIndex(0);
    QCOMPARE(window.table_grid()->rowCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(window.table_names(), tables_of(expected_databases.at(0)), 20000);
    QCOMPARE(window.marks(), all(Qt::Checked, 3));
    QCOMPARE(window.recorder.messages.size(), 0);
}

void TestWindowCatalogue::changing_the_function_refills_the_options()
{
    Window window;
    window.func_combo()->setCurrentText(QStringLiteral("Optimize"));
    QCOMPARE(window.options(), QStringList {QString()});
    QCOMPARE(window.opt_combo()->currentIndex(), 0);
    QCOMPARE(window.opt_combo()->currentText(), QString());

    window.func_combo()->setCurrentText(QStringLiteral("Repair"));
    QCOMPARE(window.options(),
        (QStringList {QStringLiteral("Quick"), QStringLiteral("Extended"), QStringLiteral("Use_FRM")}));
    QCOMPARE(window.opt_combo()->currentText(), QStringLiteral("Quick"));

    window.func_combo()->setCurrentText(QStringLiteral("Check"));
    QCOMPARE(window.options(),
        (QStringList {QStringLiteral("Quick"), QStringLiteral("Extended"), QStringLiteral("Fast"),
            QStringLiteral("Medium"), QStringLiteral("Changed")}));
    QCOMPARE(window.opt_combo()->currentText(), QStringLiteral("Quick"));
}

void TestWindowCatalogue::marking_buttons_set_every_check_cell()
{
    Window window;
    window.app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.app));
    QVERIFY(wait_for_lists(window));
    QTableWidget* grid = window.table_grid();
    const QStringList names = window.table_names();
    auto* check_all = window.btn_check_all();
    auto* uncheck_all = window.btn_uncheck_all();

    grid->item(1, 0)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(uncheck_all, Qt::LeftButton);
    QCOMPARE(window.marks(), all(Qt::Unchecked, 3));
    QTest::mouseClick(uncheck_all, Qt::LeftButton);
    QCOMPARE(window.marks(), all(Qt::Unchecked, 3));

    grid->item(2, 0)->setCheckState(Qt::Checked);
    QTest::mouseClick(check_all, Qt::LeftButton);
    QCOMPARE(window.marks(), all(Qt::Checked, 3));

    // Only the marks change: the names stay, and no new listing empties the grid.
    QCOMPARE(window.table_names(), names);
    for (int row = 0; row < grid->rowCount(); ++row)
        QCOMPARE(grid->item(row, 0)->flags(), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
}

void TestWindowCatalogue::no_prefixed_database_leaves_everything_empty()
{
    AdminSession().exec(QStringLiteral("CREATE USER IF NOT EXISTS 'outsider'@'127.0.0.1' IDENTIFIED BY 'outsider'"));
    const EnvOverride user("DB_USER", QByteArrayLiteral("outsider"));
    const EnvOverride password("DB_PASSWORD", QByteArrayLiteral("outsider"));

    Window window;
    // A stale row, so that the arrival of the empty list shows: it empties the grid.
    window.app.on_tables_loaded({QStringLiteral("stale")});
    QCOMPARE(window.table_grid()->rowCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(window.table_grid()->rowCount(), 0, 20000);
    QCOMPARE(window.db_combo()->count(), 0);
    QCOMPARE(window.db_combo()->currentText(), QString());
    QCOMPARE(window.recorder.messages.size(), 0);

    // The marking buttons on an empty grid change nothing.
    window.app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.app));
    QTest::mouseClick(window.btn_check_all(), Qt::LeftButton);
    QTest::mouseClick(window.btn_uncheck_all(), Qt::LeftButton);
    QCOMPARE(window.table_grid()->rowCount(), 0);
    QCOMPARE(window.recorder.messages.size(), 0);
}

void TestWindowCatalogue::failed_database_listing_shows_one_error_box()
{
    tasks::ConnectionSettings wrong = PrivateServer::user();
    wrong.password = QByteArrayLiteral("not the password");
    const QString expected = connect_failure(wrong);
    QVERIFY(!expected.isEmpty());
    const EnvOverride password("DB_PASSWORD", *wrong.password);

    Window window;
    QTRY_COMPARE_WITH_TIMEOUT(window.recorder.messages.size(), 1, 20000);
    QCoreApplication::processEvents();
    QCOMPARE(window.recorder.messages.size(), 1);
    const RecordedMessage& message = window.recorder.messages.first();
    QCOMPARE(message.kind, ui::MessageKind::critical);
    QCOMPARE(message.title, QStringLiteral("Erro"));
    QCOMPARE(message.text, expected);
    QCOMPARE(window.db_combo()->count(), 0);
    QCOMPARE(window.table_grid()->rowCount(), 0);
    QVERIFY(window.execute_button()->isEnabled());
    QVERIFY(!window.cancel_button()->isEnabled());
}

void TestWindowCatalogue::a_new_choice_abandons_the_listing_at_work()
{
    // The window's connections go through a relay that, from a moment on, holds back the server's greeting.
    GateProxy proxy;
    const EnvOverride port("DB_PORT", QByteArray::number(proxy.port()));
    Window window;
    QVERIFY(wait_for_lists(window));
    // The kinds listing that follows the table listing has had its connection too.
    QTRY_VERIFY_WITH_TIMEOUT(!window.table_grid()->item(0, 1)->toolTip().isEmpty(), 20000);
    const int before = proxy.connections();
    // Every row count the grid takes from here on: it may show the tables of the database in the box, or none.
    QList<int> filled;
    connect(window.table_grid()->model(), &QAbstractItemModel::rowsInserted, &window.app,
        [&] { filled.append(window.table_grid()->rowCount()); });
    proxy.hold();
    AdminSession admin;
    admin.clear_general_log();

    window.db_combo()->setCurrentIndex(1);
    QCOMPARE(window.table_grid()->rowCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(proxy.connections(), before + 1, 10000);

    // The listing for the second database is at work: choosing the first one again abandons it, never waiting
    // for it, and lists the database in the box at once.
    window.db_combo()->setCurrentIndex(0);
    QCOMPARE(window.db_combo()->currentText(), expected_databases.at(0));
    QCOMPARE(window.table_grid()->rowCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(proxy.connections(), before + 2, 10000);

    // Released, only the listing of the database in the box is shown; the abandoned one never got its answer.
    proxy.release();
    QTRY_COMPARE_WITH_TIMEOUT(window.table_names(), tables_of(expected_databases.at(0)), 20000);
    QCOMPARE(filled, QList<int> {3});
    QCOMPARE(window.marks(), all(Qt::Checked, 3));
    QCOMPARE(window.db_combo()->currentText(), expected_databases.at(0));
    // Then the kinds of the tables shown, and of no other database.
    QTRY_VERIFY_WITH_TIMEOUT(!window.table_grid()->item(0, 1)->toolTip().isEmpty(), 20000);
    QCOMPARE(admin.logged_statements(QStringLiteral("Init DB")),
        (QStringList {expected_databases.at(0), expected_databases.at(0)}));
    QCOMPARE(tool_sent(admin, QStringLiteral("SHOW TABLES")), 1);
    QCOMPARE(window.recorder.messages.size(), 0);

    // "Executar" then runs the tables of the database in the box, in that database.
    admin.clear_general_log();
    window.child<QPushButton>("execute_button")->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.recorder.messages.size(), 1, 20000);
    QCOMPARE(window.recorder.messages.first().title, QStringLiteral("Conclusão"));
    QCOMPARE(admin.logged_statements(QStringLiteral("Init DB")), QStringList {expected_databases.at(0)});
    QStringList checked;
    for (const QString& table : tables_of(expected_databases.at(0)))
        checked.append(QStringLiteral("CHECK TABLE ") + quoted(table) + QStringLiteral(" Quick"));
    QCOMPARE(admin.logged_statements(), checked);
    window.recorder.messages.clear();

    // A listing abandoned for a database the user has left shows nothing, not even its failure; the one in
    // the box is listed.
    filled.clear();
    const int run_done = proxy.connections();
    proxy.hold();
    window.db_combo()->setCurrentIndex(1);
    QTRY_COMPARE_WITH_TIMEOUT(proxy.connections(), run_done + 1, 10000);
    window.db_combo()->setCurrentIndex(0);
    QCOMPARE(window.table_grid()->rowCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(proxy.connections(), run_done + 2, 10000);
    proxy.release();
    QTRY_COMPARE_WITH_TIMEOUT(window.table_names(), tables_of(expected_databases.at(0)), 20000);
    QCOMPARE(filled, QList<int> {3});
    QCOMPARE(window.recorder.messages.size(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!window.table_grid()->item(0, 1)->toolTip().isEmpty(), 20000);

    // A listing of the database in the box that never gets its answer ends with the client's failure, shown
    // once; the grid stays empty.
    const int answered = proxy.connections();
    proxy.hold();
    window.db_combo()->setCurrentIndex(1);
    QCOMPARE(window.table_grid()->rowCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(proxy.connections(), answered + 1, 10000);
    proxy.drop_links();
    QTRY_COMPARE_WITH_TIMEOUT(window.recorder.messages.size(), 1, 20000);
    QCOMPARE(window.recorder.messages.first().kind, ui::MessageKind::critical);
    QCOMPARE(window.recorder.messages.first().title, QStringLiteral("Erro"));
    QVERIFY2(window.recorder.messages.first().text.startsWith(QStringLiteral("Lost connection to server")),
        qPrintable(window.recorder.messages.first().text));
    // Under the client's own text, the box says which server was asked and where that comes from.
    QVERIFY2(window.recorder.messages.first().informative_text.startsWith(
                 QStringLiteral("Servidor: belvorant@127.0.0.1:%1\nVariáveis: DB_HOST, DB_PORT, DB_USER, DB_PASSWORD\n")
                     .arg(proxy.port())),
        qPrintable(window.recorder.messages.first().informative_text));
    QCOMPARE(window.table_grid()->rowCount(), 0);
    QCOMPARE(window.db_combo()->currentText(), expected_databases.at(1));
}

void TestWindowCatalogue::extra_space_goes_to_the_grids()
{
    Window window;
    window.app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.app));
    QVERIFY(wait_for_lists(window));

    QLabel* title = nullptr;
    for (QLabel* label : window.app.findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("Manutenção em Bancos de Dados"))
            title = label;
    }
    QVERIFY(title != nullptr);
    const QList<QWidget*> widgets {title, window.db_combo(), window.func_combo(), window.opt_combo(),
        window.execute_button(), window.btn_check_all(),
        window.btn_uncheck_all(), window.table_grid(), window.result_grid(),
        window.progress_bar(), window.cancel_button()};
    const auto geometries = [&widgets] {
        QList<QRect> rects;
        for (QWidget* widget : widgets)
            rects.append(widget->geometry());
        return rects;
    };
    const QList<QRect> before = geometries();
    QCOMPARE(window.table_grid()->width(), 300);

    const int wider = 400;
    const int taller = 300;
    window.app.resize(window.app.width() + wider, window.app.height() + taller);
    QTRY_VERIFY_WITH_TIMEOUT(window.table_grid()->height() != before.at(7).height(), 5000);
    const QList<QRect> after = geometries();
    const auto grew = [&](int i) {
        return QSize(after.at(i).width() - before.at(i).width(), after.at(i).height() - before.at(i).height());
    };
    const auto moved = [&](int i) { return after.at(i).topLeft() - before.at(i).topLeft(); };

    // Title, selection row and marking buttons keep their sizes and places.
    for (int i : {0, 4, 5, 6})
        QCOMPARE(grew(i).height(), 0);
    QCOMPARE(after.at(0).top(), before.at(0).top());
    QCOMPARE(after.at(5), before.at(5));
    QCOMPARE(after.at(6), before.at(6));
    QCOMPARE(grew(4), QSize(0, 0));
    QCOMPARE(moved(4), QPoint(wider, 0));
    // The three boxes share the extra width evenly; the button column keeps its own.
    int boxes = 0;
    for (int i : {1, 2, 3}) {
        QCOMPARE(grew(i).height(), 0);
        QVERIFY2(qAbs(grew(i).width() - wider / 3) <= 1, qPrintable(QString::number(grew(i).width())));
        boxes += grew(i).width();
    }
    QCOMPARE(boxes, wider);
    // The grids row takes all of the extra height; the result grid all of the extra width.
    QCOMPARE(after.at(7).width(), 300);
    QCOMPARE(grew(7), QSize(0, taller));
    QCOMPARE(grew(8), QSize(wider, taller));
    // The footer moves down and keeps its height; the bar keeps its third of the width left of "Cancelar",
    // the caption the rest.
    QVERIFY2(qAbs(grew(9).width() - wider / 3) <= 1, qPrintable(QString::number(grew(9).width())));
    QCOMPARE(grew(9).height(), 0);
    QCOMPARE(moved(9), QPoint(0, taller));
    QCOMPARE(grew(10), QSize(0, 0));
    QCOMPARE(moved(10), QPoint(wider, taller));

    const QHeaderView* result_header = window.result_grid()->horizontalHeader();
    QCOMPARE(result_header->sectionResizeMode(ui::result_column::message_text), QHeaderView::Stretch);
    const QHeaderView* table_header = window.table_grid()->horizontalHeader();
    QCOMPARE(table_header->sectionResizeMode(0), QHeaderView::ResizeToContents);
    QCOMPARE(table_header->sectionResizeMode(1), QHeaderView::Stretch);
    QCOMPARE(table_header->length(), window.table_grid()->viewport()->width());
}

BELVORANT_TEST_MAIN(TestWindowCatalogue)
#include "tst_window_catalogue.moc"

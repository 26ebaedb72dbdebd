// Two things that reach the window one right after the other, in either order: the user's Cancelar, close, F5
// and another database, and the tasks' answers (the run's end, the sizes' answer, a chooser's tables). The main
// thread is held while the tasks answer, so that their reports wait in the queue and the second thing is queued
// when the first is handled. Whatever the order, the process goes on, a run ends once, nothing of a cancelled run
// reaches the server after the cancel, and the window is left as the last step wants it.
#include "run/run_session.h"
#include "run/table_index.h"
#include "tasks/retired_tasks.h"
#include "ui/table_details_view.h"
#include "window_driver.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>

#include <algorithm>
#include <functional>
#include <optional>

using namespace testing;

namespace {

const QString run_db = QStringLiteral("belvorant_order_run");
const QString other_db = QStringLiteral("belvorant_order_outro");
const QStringList run_tables = {QStringLiteral("a_pedidos"), QStringLiteral("b_itens")};
const QStringList other_tables = {QStringLiteral("c_notas")};

// What reaches the window: a user's step, or a task's answer.
// The run's end comes from a short CHECK, or from a run whose connection the server refused (its database gone
// since the listing): that run has sent nothing, so Cancelar ends it at once while its own end is still queued.
enum class Step { cancel, close, f5, other_database, run_end, refused_run_end, sizes_answer, chooser_answer };

bool is_task_answer(Step step)
{
    return step == Step::run_end || step == Step::refused_run_end || step == Step::sizes_answer
        || step == Step::chooser_answer;
}


// Whether a thread of this process bears that name. Qt names a QThread's system thread after its class, cut to
// the system's 15 characters, as the thread starts; it leaves the list only after it has sent `finished`, so once
// a task's thread is seen gone after it ran, all that task reported is in the queue.
bool thread_named(const QByteArray& name)
{
    const QString tasks_dir = QStringLiteral("/proc/self/task/");
    for (const QString& task : QDir(tasks_dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks_dir + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return true;
    }
    return false;
}

QByteArray system_name(const char* class_name)
{
    return QByteArray(class_name).left(15);
}

// Whether some other connection runs a statement that begins so; asked without turning the event loop.
bool statement_runs(AdminSession& admin, const QString& start)
{
    return !admin
                .query(QStringLiteral("SELECT id FROM information_schema.PROCESSLIST WHERE id <> %1 AND INFO LIKE '%2%'")
                        .arg(admin.id())
                        .arg(start))
                .isEmpty();
}

QAction* action(const WindowDriver& window, const char* name)
{
    auto* found = window.app.findChild<QAction*>(QLatin1String(name));
    if (found == nullptr)
        qFatal("no action named %s", name);
    return found;
}

} // namespace

class TestTaskOrder final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void two_steps_in_either_order_data();
    void two_steps_in_either_order();

private:
    void at_the_window(Step first, Step second);
    void at_the_session(Step first, Step second);

    std::optional<AdminSession> admin;
    // Holds a_pedidos, so that a run's CHECK waits for it, while it lives.
    std::optional<AdminSession> locker;
};

void TestTaskOrder::initTestCase()
{
    PrivateServer::use();
    admin.emplace();
}

void TestTaskOrder::init()
{
    admin->recreate_database(run_db,
        {QStringLiteral("CREATE TABLE a_pedidos (id INT PRIMARY KEY) ENGINE=InnoDB"),
            QStringLiteral("INSERT INTO a_pedidos VALUES (1), (2)"),
            QStringLiteral("CREATE TABLE b_itens (id INT PRIMARY KEY) ENGINE=MyISAM")});
    admin->recreate_database(other_db, {QStringLiteral("CREATE TABLE c_notas (id INT) ENGINE=InnoDB")});
    admin->exec(QStringLiteral("USE mysql"));
}

void TestTaskOrder::cleanup()
{
    if (locker)
        locker->exec(QStringLiteral("UNLOCK TABLES"));
    locker.reset();
}

void TestTaskOrder::two_steps_in_either_order_data()
{
    QTest::addColumn<Step>("first");
    QTest::addColumn<Step>("second");
    const struct {
        const char* name;
        Step step;
    } steps[] = {{"Cancelar", Step::cancel}, {"close", Step::close}, {"F5", Step::f5},
        {"another database", Step::other_database}, {"run's end", Step::run_end},
        {"refused run's end", Step::refused_run_end},
        {"sizes' answer", Step::sizes_answer}, {"chooser's answer", Step::chooser_answer}};
    for (const auto& first : steps) {
        for (const auto& second : steps) {
            if (first.step == second.step)
                continue;
            // The window never has a run choose its tables (only the run without a window does): the chooser's
            // answer meets only Cancelar and the run's own end, at the session. Its thread tells the tables it
            // chose before it ends, so the run's end never comes first.
            const Step other = first.step == Step::chooser_answer ? second.step
                : second.step == Step::chooser_answer             ? first.step
                                                                  : Step::chooser_answer;
            if (other != Step::chooser_answer
                && (!(other == Step::cancel || other == Step::run_end) || first.step == Step::run_end))
                continue;
            // The refused run matters where the user ends or leaves it: Cancelar and close.
            const Step besides_refused = first.step == Step::refused_run_end ? second.step
                : second.step == Step::refused_run_end                      ? first.step
                                                                            : Step::cancel;
            if (besides_refused != Step::cancel && besides_refused != Step::close)
                continue;
            QTest::addRow("%s, then %s", first.name, second.name) << first.step << second.step;
        }
    }
}

void TestTaskOrder::two_steps_in_either_order()
{
    QFETCH(Step, first);
    QFETCH(Step, second);
    if (first == Step::chooser_answer || second == Step::chooser_answer)
        at_the_session(first, second);
    else
        at_the_window(first, second);
}

void TestTaskOrder::at_the_window(Step first, Step second)
{
    const auto in_row = [first, second](Step step) { return first == step || second == step; };
    // Cancelar and close meet a run held in its lock wait, unless the run's own end is the other step: that run
    // is a short CHECK that ends on its own.
    const bool refused = in_row(Step::refused_run_end);
    const bool ends_on_its_own = in_row(Step::run_end) || refused;
    const bool held_run = !ends_on_its_own && (in_row(Step::cancel) || in_row(Step::close));
    const bool with_run = ends_on_its_own || held_run;

    if (held_run) {
        locker.emplace(run_db);
        locker->exec(QStringLiteral("LOCK TABLES a_pedidos WRITE"));
    }
    WindowDriver window;
    window.app.show();
    window.app.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window.app));
    QVERIFY(window.choose_database(run_db, run_tables));
    window.func_combo()->setCurrentText(QStringLiteral("Check"));
    auto* session = window.app.findChild<run::RunSession*>();
    QVERIFY(session != nullptr);
    const auto* details = window.app.findChild<ui::TableDetailsView*>();
    QVERIFY(details != nullptr);
    int ends = 0;
    connect(session, &run::RunSession::ended, &window.app, [&ends] { ++ends; });

    if (held_run) {
        action(window, "execute_action")->trigger();
        QVERIFY(QTest::qWaitFor(
            [&window] {
                return window.child<QLabel>("run_status_label")->text().endsWith(
                    QStringLiteral(" — aguardando bloqueio da tabela"));
            },
            20000));
        // The run's thread goes by its class's name, as the size reading's is found below.
        QVERIFY(thread_named(system_name("tasks::MaintenanceWorker")));
    }
    QVERIFY(window.wait_for_background_listings());

    // Before the first cancel, the log is emptied: what the run sends from then on is what the cancel let through.
    bool log_cleared = false;
    const auto clear_log_before_cancel = [&] {
        if (with_run && !log_cleared) {
            admin->clear_general_log();
            log_cleared = true;
        }
    };
    const auto act = [&window, &clear_log_before_cancel](Step step) {
        switch (step) {
        case Step::cancel:
            clear_log_before_cancel();
            action(window, "cancel_action")->trigger();
            break;
        case Step::close:
            // The close question, asked while a statement is in hand, is answered yes by the recorder.
            clear_log_before_cancel();
            window.app.close();
            break;
        case Step::f5:
            // F5 is "Conectar novamente", there only after a failed or empty database listing: with databases
            // listed it must do nothing, whatever it meets.
            action(window, "reconnect_action")->trigger();
            break;
        case Step::other_database:
            window.db_combo()->setCurrentIndex(window.db_combo()->findData(other_db));
            break;
        default:
            QFAIL("not a user's step");
        }
    };

    // The tasks' answers, in the row's order, each queued before the next task starts.
    for (const Step step : {first, second}) {
        if (step == Step::run_end || step == Step::refused_run_end) {
            if (step == Step::refused_run_end)
                admin->exec(QStringLiteral("DROP DATABASE ") + quoted(run_db));
            action(window, "execute_action")->trigger();
            QVERIFY(session->worker() != nullptr);
            QVERIFY(hold_main_thread_until([session] { return session->worker()->isFinished(); }));
        } else if (step == Step::sizes_answer) {
            admin->clear_general_log();
            action(window, "read_sizes_action")->trigger();
            QCOMPARE(window.recorder.size_questions.size(), 1);
            // Once the server has its statement, the reading's thread has its name: when that is gone too,
            // the answer is queued.
            QVERIFY(hold_main_thread_until([this] {
                return admin->logged_statements().join(u'\n').contains(QStringLiteral("TABLE_TYPE <> 'VIEW'"))
                    && !thread_named(system_name("tasks::TableSizeLoader"));
            }));
        }
    }
    // Nothing the tasks answered has been handled yet.
    QCOMPARE(ends, 0);
    QCOMPARE(session->running(), with_run);
    if (in_row(Step::sizes_answer)) {
        QVERIFY(!details->index().sizes_known());
        QVERIFY(!action(window, "read_sizes_action")->isEnabled());
    }

    // The user's steps: the first is handled now, with the rest waiting in the queue; a second one is queued.
    if (!is_task_answer(second))
        QMetaObject::invokeMethod(&window.app, [&act, second] { act(second); }, Qt::QueuedConnection);
    if (!is_task_answer(first))
        act(first);

    // The event loop runs again: everything settles.
    const bool closes = in_row(Step::close);
    const QString last_database = in_row(Step::other_database) ? other_db : run_db;
    const QStringList last_tables = in_row(Step::other_database) ? other_tables : run_tables;
    QTRY_VERIFY_WITH_TIMEOUT(!session->running() && session->worker() == nullptr, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(window.table_names(), last_tables, 20000);
    QVERIFY(window.wait_for_background_listings());
    QTRY_VERIFY_WITH_TIMEOUT(tasks::retired_count() == 0, 20000);
    // No task is left to report: whatever is still queued is handled now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    QCOMPARE(ends, with_run ? 1 : 0);
    if (log_cleared)
        QCOMPARE(maintenance_statements(*admin), QStringList());
    // A run held in its lock wait ends only through Cancelar, given by the button or by the close question.
    if (held_run)
        QCOMPARE(session->summary().end, run::RunEnd::cancelled);
    // The refused run never reached its tables: cancelled if Cancelar came first, failed otherwise.
    if (refused) {
        QVERIFY(session->summary().stage != run::RunStage::statements);
        QCOMPARE(session->summary().end, first == Step::cancel ? run::RunEnd::cancelled : run::RunEnd::failed);
    }
    // The close question is asked while the run holds a statement: certainly so unless a Cancelar came first,
    // whose cut statement may end just before.
    const bool asked_to_close = closes && held_run && first != Step::cancel;
    const auto questions = std::count_if(window.recorder.messages.cbegin(), window.recorder.messages.cend(),
        [](const RecordedMessage& message) { return message.kind == ui::MessageKind::question; });
    if (asked_to_close)
        QCOMPARE(questions, 1);
    else if (!(closes && held_run))
        QCOMPARE(questions, 0);
    // The sizes count for the database they were read for, and only while the grid lists it; read or dropped,
    // the reading is over and F6 is there again.
    QCOMPARE(details->index().sizes_known(), in_row(Step::sizes_answer) && !in_row(Step::other_database));
    QVERIFY(action(window, "read_sizes_action")->isEnabled());
    QCOMPARE(window.db_combo()->currentData().toString(), last_database);
    QVERIFY(window.execute_button()->isEnabled());
    QVERIFY(!window.cancel_button()->isEnabled());
    // F5 is for a failed or empty database listing: with databases listed it stays off, whatever came with it.
    QVERIFY(!action(window, "reconnect_action")->isEnabled());
    QCOMPARE(window.database_names().contains(run_db), true);
    QTRY_COMPARE_WITH_TIMEOUT(window.app.isVisible(), !closes, 20000);
}

void TestTaskOrder::at_the_session(Step first, Step second)
{
    const bool cancelled = first == Step::cancel || second == Step::cancel;
    if (cancelled) {
        locker.emplace(run_db);
        locker->exec(QStringLiteral("LOCK TABLES a_pedidos WRITE"));
    }
    run::RunSession session;
    int ends = 0;
    QStringList chosen;
    connect(&session, &run::RunSession::ended, this, [&ends] { ++ends; });
    connect(&session, &run::RunSession::tables_chosen, this, [&chosen](const QStringList& tables) { chosen = tables; });
    session.start_choosing(run_db, QStringLiteral("Check"), {},
        [](tasks::Connection& connection) {
            connection.use_database(run_db);
            return std::optional<tasks::ChosenTables>(tasks::ChosenTables{run_tables, {}});
        },
        PrivateServer::user());
    QVERIFY(session.worker() != nullptr);

    if (cancelled) {
        // The first statement is sent after the chosen tables are told: once it waits for the lock, they are queued.
        QVERIFY(hold_main_thread_until(
            [this] { return statement_runs(*admin, QStringLiteral("CHECK TABLE `a_pedidos`")); }));
        admin->clear_general_log();
        if (first == Step::cancel)
            session.cancel();
        else
            QMetaObject::invokeMethod(&session, [&session] { session.cancel(); }, Qt::QueuedConnection);
    } else {
        QVERIFY(hold_main_thread_until([&session] { return session.worker()->isFinished(); }));
    }

    QTRY_VERIFY_WITH_TIMEOUT(!session.running() && session.worker() == nullptr, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(tasks::retired_count() == 0, 20000);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(ends, 1);
    QCOMPARE(chosen, run_tables);
    if (cancelled) {
        QCOMPARE(session.summary().end, run::RunEnd::cancelled);
        QCOMPARE(maintenance_statements(*admin), QStringList());
    } else {
        QCOMPARE(session.summary().end, run::RunEnd::complete);
    }
}

BELVORANT_TEST_MAIN(TestTaskOrder)
#include "tst_task_order.moc"

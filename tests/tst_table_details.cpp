// The two table-detail listings against the private server: kinds and engines without opening a table (the
// server's Opened_tables counter), sizes as information_schema gives them, the system tablespace, a fragmented
// MyISAM table before and after OPTIMIZE, and failures.
#include "run/space_given_back.h"
#include "tasks/table_details.h"
#include "test_support.h"
#include "run/table_facts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>

#include <optional>

using namespace testing;

namespace {

// A quote and an accent in the name: the listings must name it to the connection, not splice it into SQL.
const QString database = QStringLiteral("belvorant_detalhes'ç");

// Runs a listing to its end and returns its result as it reaches this thread: queued, as the window gets it.
template <class Result, class Task, class ResultSignal>
std::optional<Result> run_task(Task& task, ResultSignal result_signal, QString* error = nullptr)
{
    QObject receiver;
    QList<Result> results;
    QStringList errors;
    QObject::connect(&task, result_signal, &receiver, [&](const Result& result) { results.append(result); });
    QObject::connect(&task, &Task::error, &receiver, [&](const QString& message) { errors.append(message); });
    task.start();
    if (!task.wait(120000)) {
        qWarning("the listing did not end within 120 s");
        task.abandon();
        task.wait();
        return std::nullopt;
    }
    QElapsedTimer clock;
    clock.start();
    while (results.size() + errors.size() < 1 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    if (error != nullptr && !errors.isEmpty())
        *error = errors.first();
    if (results.size() != 1 || !errors.isEmpty())
        return std::nullopt;
    return results.first();
}

std::optional<tasks::TableKinds> kinds_of(const QString& name, QString* error = nullptr)
{
    tasks::TableKindLoader loader(name, PrivateServer::user());
    return run_task<tasks::TableKinds>(loader, &tasks::TableKindLoader::kinds_loaded, error);
}

std::optional<tasks::TableSizes> sizes_of(
    const QString& name, const tasks::ConnectionSettings& settings = PrivateServer::user(), QString* error = nullptr)
{
    tasks::TableSizeLoader loader(name, settings);
    return run_task<tasks::TableSizes>(loader, &tasks::TableSizeLoader::sizes_loaded, error);
}

qint64 opened_tables(AdminSession& admin)
{
    return admin.query(QStringLiteral("SHOW GLOBAL STATUS LIKE 'Opened_tables'")).value(0).value(1).toLongLong();
}

QHash<QString, tasks::TableSize> by_name(const tasks::TableSizes& sizes)
{
    QHash<QString, tasks::TableSize> found;
    for (const tasks::TableSize& size : sizes)
        found.insert(size.name, size);
    return found;
}

// The fragmented table's free bytes as the administrator reads them.
qint64 free_bytes_of(AdminSession& admin, const QString& table)
{
    return admin
        .query(QStringLiteral("SELECT DATA_FREE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"
                              " AND TABLE_NAME = '")
            + table + u'\'')
        .value(0)
        .value(0)
        .toLongLong();
}

// Puts the server's innodb_file_per_table back when the test ends, whichever way it ends.
class FilePerTable final {
public:
    explicit FilePerTable(AdminSession& session)
        : admin(session)
        , previous(session.query(QStringLiteral("SELECT @@GLOBAL.innodb_file_per_table")).value(0).value(0))
    {
    }
    ~FilePerTable() { admin.exec(QStringLiteral("SET GLOBAL innodb_file_per_table = ") + previous); }
    Q_DISABLE_COPY_MOVE(FilePerTable)
    void set(bool on) { admin.exec(QStringLiteral("SET GLOBAL innodb_file_per_table = ") + (on ? u'1' : u'0')); }

private:
    AdminSession& admin;
    QString previous;
};

} // namespace

class TableDetailsTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AdminSession admin;
        FilePerTable file_per_table(admin);
        file_per_table.set(true);
        admin.recreate_database(database,
            mixed_tables() << QStringLiteral("CHECK TABLE clientes, `histórico`"));
        file_per_table.set(false);
        admin.exec(QStringLiteral("CREATE TABLE compartilhada (id INT PRIMARY KEY) ENGINE=InnoDB"));
        // InnoDB's row estimate is recomputed in the background after many changes; done now, it holds still.
        admin.exec(QStringLiteral("ANALYZE TABLE pedidos, compartilhada"));
    }

    void cleanupTestCase() { AdminSession().exec(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(database)); }

    // The counter is a real witness: after FLUSH TABLES it rises when the sizes are read, which opens them.
    void kinds_open_no_table()
    {
        AdminSession admin;
        // The counter is the server's: its own background work (persistent statistics) may open a table of its
        // own meanwhile. A listing that opened the tables would raise it every time, so one still turn counts.
        qint64 before = 0;
        qint64 after = 0;
        std::optional<tasks::TableKinds> kinds;
        for (int attempt = 0; attempt < 3; ++attempt) {
            admin.exec(QStringLiteral("FLUSH TABLES"));
            before = opened_tables(admin);
            kinds = kinds_of(database);
            after = opened_tables(admin);
            QVERIFY(kinds);
            if (after == before)
                break;
        }
        QCOMPARE(after, before);

        QStringList seen;
        for (const tasks::TableKind& kind : *kinds)
            seen.append(kind.name + u'|' + (kind.is_view ? QStringLiteral("view") : kind.engine));
        QCOMPARE(seen,
            QStringList({QStringLiteral("clientes|MyISAM"), QStringLiteral("compartilhada|InnoDB"),
                QStringLiteral("histórico|Aria"), QStringLiteral("pedidos|InnoDB"), QStringLiteral("resumo|view"),
                QStringLiteral("retalhos|MyISAM")}));

        QVERIFY(sizes_of(database));
        QVERIFY2(opened_tables(admin) >= after + 5, "reading the sizes should have opened the five tables");
    }

    // What the administrator reads from information_schema, in the listing's units; views are left out.
    void sizes_as_information_schema_says()
    {
        AdminSession admin(database);
        const auto sizes = sizes_of(database);
        QVERIFY(sizes);
        const QList<tasks::Row> rows = admin.query(QStringLiteral(
            "SELECT TABLE_NAME, ENGINE, TABLE_ROWS, DATA_LENGTH + INDEX_LENGTH, DATA_FREE,"
            " IFNULL(DATE_FORMAT(CHECK_TIME, '%d/%m/%Y %H:%i'), '') FROM information_schema.TABLES"
            " WHERE TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE' ORDER BY TABLE_NAME"));
        QCOMPARE(sizes->size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const tasks::TableSize& size = sizes->at(i);
            const tasks::Row& row = rows[i];
            QCOMPARE(size.name, row[0]);
            QCOMPARE(size.engine, row[1]);
            QVERIFY(size.known);
            QCOMPARE(size.rows, row[2].toLongLong());
            QCOMPARE(size.bytes, row[3].toLongLong());
            QCOMPARE(size.free_bytes, row[4].toLongLong());
            const QString checked =
                size.check_time ? size.check_time->toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QString();
            QCOMPARE(checked, row[5]);
        }
        const auto found = by_name(*sizes);
        QVERIFY(found[QStringLiteral("clientes")].check_time);
        QVERIFY(found[QStringLiteral("histórico")].check_time);
        QVERIFY(!found[QStringLiteral("pedidos")].check_time);
        QCOMPARE(found[QStringLiteral("retalhos")].rows, qint64{2000});
    }

    // Only the MyISAM table with nine rows in ten deleted counts as fragmented; OPTIMIZE gives its free space
    // back, and what the caption would say matches information_schema before and after. Read by an account
    // that may read InnoDB's dictionary, so the table in the system tablespace is known as such (see below).
    void fragmented_table_and_optimize()
    {
        AdminSession admin(database);
        const auto before = sizes_of(database, PrivateServer::admin());
        QVERIFY(before);
        for (const tasks::TableSize& size : *before)
            QVERIFY2(run::facts::fragmented(size) == (size.name == u"retalhos"), qPrintable(size.name));
        const qint64 free_before = free_bytes_of(admin, QStringLiteral("retalhos"));
        QVERIFY(free_before > 3 * 1024 * 1024);

        admin.exec(QStringLiteral("OPTIMIZE TABLE retalhos"));
        const auto after = sizes_of(database, PrivateServer::admin());
        QVERIFY(after);
        const qint64 free_after = free_bytes_of(admin, QStringLiteral("retalhos"));
        QVERIFY(free_after < free_before);
        QVERIFY(!run::facts::fragmented(by_name(*after)[QStringLiteral("retalhos")]));
        // A MyISAM table's data length holds its free space: what it gave back is the fall of data and indexes.
        const auto found_before = by_name(*before)[QStringLiteral("retalhos")];
        const auto found_after = by_name(*after)[QStringLiteral("retalhos")];
        const qint64 shrink = found_before.bytes - found_after.bytes;
        QVERIFY(shrink >= free_before - free_after);
        const qint64 freed = run::freed_bytes(*before, *after, {QStringLiteral("retalhos")});
        QCOMPARE(freed, shrink);
        QCOMPARE(run::facts::freed_text(freed),
            QStringLiteral(" — ") + run::facts::size_text(shrink) + QStringLiteral(" liberados"));
    }

    // InnoDB's dictionary tells the system tablespace to an account that may read it (PROCESS); without that
    // privilege, innodb_file_per_table answers for every InnoDB table, so a table left in the system tablespace
    // from before the setting was turned on goes unseen.
    void system_tablespace()
    {
        AdminSession admin;
        FilePerTable file_per_table(admin);
        auto in_system = [](const std::optional<tasks::TableSizes>& sizes) {
            QStringList names;
            for (const tasks::TableSize& size : sizes.value_or(tasks::TableSizes{}))
                if (size.in_system_tablespace)
                    names.append(size.name);
            return names;
        };
        file_per_table.set(true);
        QCOMPARE(in_system(sizes_of(database, PrivateServer::admin())), QStringList{QStringLiteral("compartilhada")});
        QCOMPARE(in_system(sizes_of(database)), QStringList{});
        file_per_table.set(false);
        QCOMPARE(in_system(sizes_of(database)),
            QStringList({QStringLiteral("compartilhada"), QStringLiteral("pedidos")}));
    }

    // A failure is the client's text through the error signal, never a result.
    void unknown_database_fails()
    {
        const QString missing = QStringLiteral("belvorant_nao_existe");
        const QString expected = connect_failure(PrivateServer::user(), missing);
        QVERIFY(!expected.isEmpty());
        QString kinds_error;
        QString sizes_error;
        QVERIFY(!kinds_of(missing, &kinds_error));
        QVERIFY(!sizes_of(missing, PrivateServer::user(), &sizes_error));
        QCOMPARE(kinds_error, expected);
        QCOMPARE(sizes_error, expected);
    }

    // A table the server cannot open is told by its NULL engine, rows and length and carries the server's text;
    // a table whose own comment reads like that text is still a whole table.
    void a_table_the_server_cannot_open_carries_its_reason()
    {
        const QString damaged = QStringLiteral("belvorant_danificada");
        AdminSession admin;
        admin.recreate_database(damaged,
            {QStringLiteral("CREATE TABLE inteira (id INT PRIMARY KEY) ENGINE=MyISAM"),
                QStringLiteral("INSERT INTO inteira VALUES (1), (2)"),
                QStringLiteral("CREATE TABLE enganosa (id INT) ENGINE=MyISAM COMMENT 'Incorrect file format ''x'''"),
                QStringLiteral("CREATE TABLE quebrada (id INT PRIMARY KEY, v CHAR(20), KEY (v)) ENGINE=MyISAM"),
                QStringLiteral("INSERT INTO quebrada SELECT seq, seq FROM seq_1_to_1000")});
        const auto drop =
            qScopeGuard([&] { admin.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(damaged)); });
        QVERIFY(break_myisam_index(admin, damaged, QStringLiteral("quebrada")));

        const auto sizes = sizes_of(damaged);
        QVERIFY(sizes);
        QHash<QString, tasks::TableSize> by_name;
        for (const tasks::TableSize& size : *sizes)
            by_name.insert(size.name, size);
        QCOMPARE(by_name.size(), 3);
        const tasks::TableSize broken = by_name.value(QStringLiteral("quebrada"));
        QVERIFY(broken.unopened);
        QVERIFY(!broken.known);
        QCOMPARE(broken.problem, QStringLiteral("Incorrect file format 'quebrada'"));
        for (const QString& whole : {QStringLiteral("inteira"), QStringLiteral("enganosa")}) {
            QVERIFY2(!by_name.value(whole).unopened, qPrintable(whole));
            QVERIFY2(by_name.value(whole).problem.isEmpty(), qPrintable(whole));
            QVERIFY2(by_name.value(whole).known, qPrintable(whole));
        }
        QCOMPARE(by_name.value(QStringLiteral("inteira")).rows, qint64 {2});
    }

    // Abandoned before it starts, a listing ends at once with a failure and no result.
    void abandoned_listing_ends()
    {
        tasks::TableSizeLoader loader(database, PrivateServer::user());
        loader.abandon();
        QString error;
        QVERIFY(!run_task<tasks::TableSizes>(loader, &tasks::TableSizeLoader::sizes_loaded, &error));
        QVERIFY(!error.isEmpty());
    }
};

BELVORANT_TEST_MAIN(TableDetailsTest)
#include "tst_table_details.moc"

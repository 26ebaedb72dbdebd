// Hundreds of cuts, one, two or three at a time, each from a thread of its own (the first at a random moment, the
// others soon after it), of the tasks' openings, listings and runs over TCP and TLS: every task ends within its
// bound and sends exactly one of its ending signals, and one that ends well has its whole answer (a run, the answers of the tables it reached).
// Under scripts/test-sanitize with INSTRUMENTED_CLIENT=1 the sanitizers also watch the client library meanwhile.
#include "stand_ins.h"
#include "tasks/database_loader.h"
#include "tasks/maintenance_worker.h"
#include "tasks/table_details.h"
#include "tasks/table_loader.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace testing;

namespace {

const QString stress_db = QStringLiteral("belvorant_cancel_stress");
const QStringList stress_tables{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
    QStringLiteral("e"), QStringLiteral("f")};

// A cut that misses the socket (while the TCP connect itself is in progress) may leave the task to the connect
// limit; beyond it, every task ends within this many milliseconds of its last cut.
constexpr unsigned int connect_seconds = 5;
constexpr qint64 end_bound_ms = 5000;
// Each row cuts tasks until one of these is reached: the whole program stays within a couple of minutes on a
// loaded machine, under the sanitizers too.
constexpr int rounds_per_row = 100;
constexpr qint64 row_budget_ms = 3000;

enum class Kind { databases, tables, kinds, sizes, rows, run };
const QList<Kind> listings{Kind::databases, Kind::tables, Kind::kinds, Kind::sizes, Kind::rows};
const QList<Kind> every_kind = listings + QList<Kind>{Kind::run};

QString name_of(Kind kind)
{
    switch (kind) {
    case Kind::databases: return QStringLiteral("DatabaseLoader");
    case Kind::tables: return QStringLiteral("TableLoader");
    case Kind::kinds: return QStringLiteral("TableKindLoader");
    case Kind::sizes: return QStringLiteral("TableSizeLoader");
    case Kind::rows: return QStringLiteral("listing_rows");
    case Kind::run: return QStringLiteral("MaintenanceWorker");
    }
    return {};
}

template <class Item> QStringList names_of(const QList<Item>& items)
{
    QStringList names;
    for (const Item& item : items)
        names.append(item.name);
    return names;
}

// One task of a kind on its thread, its cut (abandon(), cancel() or the Canceller of listing_rows, callable from
// any thread), and what it sent to end: "answer <names>" or "error <text>". A run's answer names the tables it
// sent rows for.
class Task final {
public:
    Task(Kind kind, const tasks::ConnectionSettings& settings)
    {
        switch (kind) {
        case Kind::databases:
            take(std::make_unique<tasks::DatabaseLoader>(settings), &tasks::DatabaseLoader::databases_loaded,
                [](const QStringList& names) { return names; });
            break;
        case Kind::tables:
            take(std::make_unique<tasks::TableLoader>(stress_db, settings), &tasks::TableLoader::tables_loaded,
                [](const QStringList& names) { return names; });
            break;
        case Kind::kinds:
            take(std::make_unique<tasks::TableKindLoader>(stress_db, settings), &tasks::TableKindLoader::kinds_loaded,
                &names_of<tasks::TableKind>);
            break;
        case Kind::sizes:
            take(std::make_unique<tasks::TableSizeLoader>(stress_db, settings), &tasks::TableSizeLoader::sizes_loaded,
                &names_of<tasks::TableSize>);
            break;
        case Kind::rows:
            thread.reset(QThread::create([this, settings] {
                try {
                    const QList<tasks::Row> rows
                        = tasks::listing_rows(settings, stress_db, QStringLiteral("SHOW TABLES"), &canceller);
                    QStringList names;
                    for (const tasks::Row& row : rows)
                        names.append(row.value(0));
                    end(QStringLiteral("answer ") + names.join(u','));
                } catch (const tasks::ClientError& failure) {
                    end(QStringLiteral("error ") + failure.text());
                } catch (...) {
                    end(QStringLiteral("an exception other than ClientError"));
                }
            }));
            cut_ = [this] { canceller.cancel(); };
            break;
        case Kind::run: {
            auto worker = std::make_unique<tasks::MaintenanceWorker>(
                stress_db, QStringLiteral("CHECK"), QString(), stress_tables, settings);
            tasks::MaintenanceWorker* raw = worker.get();
            QObject::connect(
                raw, &tasks::MaintenanceWorker::result_row, &context,
                [this](const QString& table, const QString&, const QString&, const QString&) {
                    const std::lock_guard<std::mutex> hold(mutex);
                    if (reached.isEmpty() || reached.last() != table.section(u'.', 1))
                        reached.append(table.section(u'.', 1));
                },
                Qt::DirectConnection);
            QObject::connect(
                raw, &tasks::MaintenanceWorker::finished_ok, &context,
                [this] { end(QStringLiteral("answer ") + reached.join(u',')); }, Qt::DirectConnection);
            QObject::connect(
                raw, &tasks::MaintenanceWorker::error, &context,
                [this](const QString& message) { end(QStringLiteral("error ") + message); }, Qt::DirectConnection);
            cut_ = [raw] { raw->cancel(); };
            thread = std::move(worker);
            break;
        }
        }
    }
    // A task that outlived its bound (a failed check) is still waited for: its thread must not outlive it.
    ~Task()
    {
        cut_();
        if (!thread->wait(60000))
            qFatal("a task went on for a minute after its cut");
    }
    Q_DISABLE_COPY_MOVE(Task)

    void start() { thread->start(); }
    void cut() { cut_(); }
    bool wait(qint64 timeout_ms) { return thread->wait(static_cast<unsigned long>(timeout_ms)); }
    QStringList endings() const
    {
        const std::lock_guard<std::mutex> hold(mutex);
        return endings_;
    }

private:
    template <class Loader, class Answer, class Names>
    void take(std::unique_ptr<Loader> loader, void (Loader::*loaded)(const Answer&), Names names)
    {
        Loader* raw = loader.get();
        QObject::connect(
            raw, loaded, &context,
            [this, names](const Answer& answer) { end(QStringLiteral("answer ") + names(answer).join(u',')); },
            Qt::DirectConnection);
        QObject::connect(
            raw, &Loader::error, &context, [this](const QString& message) { end(QStringLiteral("error ") + message); },
            Qt::DirectConnection);
        cut_ = [raw] { raw->abandon(); };
        thread = std::move(loader);
    }
    void end(const QString& ending)
    {
        const std::lock_guard<std::mutex> hold(mutex);
        endings_.append(ending);
    }

    mutable std::mutex mutex;
    QStringList endings_;
    QStringList reached;
    tasks::Canceller canceller;
    QObject context;
    std::function<void()> cut_;
    std::unique_ptr<QThread> thread;
};

// What an uncut task of each kind answers over one transport, and how long it and an opening alone take.
struct Reference {
    QHash<Kind, QString> answer;
    QHash<Kind, qint64> task_us;
    qint64 opening_us = 0;
};

qint64 microseconds_since(const QElapsedTimer& clock)
{
    return clock.nsecsElapsed() / 1000;
}

} // namespace

class TestCancelStress final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void every_cut_task_ends_once_within_its_bound_data();
    void every_cut_task_ends_once_within_its_bound();

private:
    tasks::ConnectionSettings settings_for(bool encrypted);
    // Makes the database on the transport's server and measures the uncut tasks there, once; nothing, with the
    // reason in `problem`, if that fails.
    const Reference* reference_for(bool encrypted, QString& problem);
    void measure(bool encrypted, const QStringList& creates, Reference& reference);

    std::unique_ptr<TlsPrivateServer> tls_server;
    QHash<bool, Reference> references;
    QRandomGenerator random;
};

void TestCancelStress::initTestCase()
{
    // As in the tool's own process, where the client library ignores SIGPIPE: a TLS connection cut under the
    // handshake writes its alert into a closed socket.
    std::signal(SIGPIPE, SIG_IGN);
    const quint32 seed = QRandomGenerator::global()->generate();
    random.seed(seed);
    qInfo("random seed %u", seed);
}

tasks::ConnectionSettings TestCancelStress::settings_for(bool encrypted)
{
    tasks::ConnectionSettings settings = encrypted
        ? settings_with(tls_server->port, tls_server->password, "[client]\nssl-ca=" + tls_server->ca + "\n")
        : settings_with(static_cast<quint16>(PrivateServer::port().toUInt()), PrivateServer::password());
    settings.connect_seconds = connect_seconds;
    return settings;
}

const Reference* TestCancelStress::reference_for(bool encrypted, QString& problem)
{
    if (references.contains(encrypted))
        return &references[encrypted];
    QStringList creates;
    for (const QString& table : stress_tables)
        creates.append(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY) ENGINE=InnoDB").arg(table));
    if (encrypted) {
        tls_server = std::make_unique<TlsPrivateServer>();
        if (!tls_server->started()) {
            problem = QStringLiteral("the TLS server did not start");
            return nullptr;
        }
    }
    Reference reference;
    const auto failure = tasks::failure_of([&] { measure(encrypted, creates, reference); });
    if (failure) {
        problem = *failure;
        return nullptr;
    }
    return &(references[encrypted] = reference);
}

void TestCancelStress::measure(bool encrypted, const QStringList& creates, Reference& reference)
{
    if (encrypted) {
        // The TLS server has no administrator session of the tests'; the account may make belvorant databases.
        tasks::Connection connection = tasks::Connection::open(settings_for(true));
        tasks::Cursor cursor = connection.cursor();
        cursor.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(stress_db));
        cursor.execute(QStringLiteral("CREATE DATABASE ") + quoted(stress_db));
        cursor.execute(QStringLiteral("USE ") + quoted(stress_db));
        for (const QString& create : creates)
            cursor.execute(create);
    } else {
        AdminSession().recreate_database(stress_db, creates);
    }

    const tasks::ConnectionSettings settings = settings_for(encrypted);
    // The slowest of three, so that the cuts spread over the whole of a task however the machine's load moves.
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        tasks::Connection::open(settings).close();
        reference.opening_us = std::max(reference.opening_us, microseconds_since(clock));
        for (Kind kind : every_kind) {
            Task task(kind, settings);
            clock.restart();
            task.start();
            if (!task.wait(60000))
                throw tasks::ClientError(QStringLiteral("an uncut %1 went on for a minute").arg(name_of(kind)));
            reference.task_us[kind] = std::max(reference.task_us.value(kind), microseconds_since(clock));
            const QStringList endings = task.endings();
            if (endings.size() != 1 || !endings.first().startsWith(QLatin1String("answer ")))
                throw tasks::ClientError(
                    QStringLiteral("an uncut %1 ended with: %2").arg(name_of(kind), endings.join(u'|')));
            reference.answer[kind] = endings.first();
        }
    }
}

void TestCancelStress::every_cut_task_ends_once_within_its_bound_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QString>("target"); // "opening", "listing" or "run": where the cuts fall
    QTest::addColumn<int>("cuts");

    const char* const counts[] = {"one cut", "two cuts", "three cuts"};
    const std::pair<const char*, const char*> targets[] = {{"opening", "while any task opens its connection"},
        {"listing", "at any moment of a listing"}, {"run", "at any moment of a run"}};
    for (bool encrypted : {false, true}) {
        for (const auto& [target, moment] : targets) {
            for (int cuts = 1; cuts <= 3; ++cuts) {
                QTest::addRow("%s, %s, %s", encrypted ? "TLS" : "TCP", counts[cuts - 1], moment)
                    << encrypted << QString::fromLatin1(target) << cuts;
            }
        }
    }
}

void TestCancelStress::every_cut_task_ends_once_within_its_bound()
{
    QFETCH(bool, encrypted);
    QFETCH(QString, target);
    QFETCH(int, cuts);
    QString problem;
    const Reference* reference = reference_for(encrypted, problem);
    QVERIFY2(reference != nullptr, qPrintable(problem));
    const tasks::ConnectionSettings settings = settings_for(encrypted);
    const QList<Kind> kinds = target == u"opening" ? every_kind
        : target == u"listing"                     ? listings
                                                   : QList<Kind>{Kind::run};

    QElapsedTimer row_clock;
    row_clock.start();
    int rounds = 0;
    int errors = 0;
    int short_of_whole = 0;
    qint64 slowest_ms = 0;
    for (; rounds < rounds_per_row && (rounds < 3 || row_clock.elapsed() < row_budget_ms); ++rounds) {
        const Kind kind = kinds[rounds % kinds.size()];
        // The first cut at a random moment between the task's start and the end it would reach uncut; each
        // further one (the window closing after "Cancelar") within a millisecond after the one before, while the
        // task's thread and the client library are still reacting to it.
        const qint64 window_us = target == u"opening" ? reference->opening_us : reference->task_us[kind] * 6 / 5;
        std::vector<qint64> delays_us{static_cast<qint64>(random.bounded(static_cast<double>(window_us)))};
        for (int i = 1; i < cuts; ++i)
            delays_us.push_back(delays_us.back() + static_cast<qint64>(random.bounded(1000)));
        QStringList moments;
        for (qint64 delay : delays_us)
            moments.append(QString::number(delay) + QStringLiteral(" us"));
        const QString what = QStringLiteral("round %1, %2 cut at %3").arg(rounds).arg(name_of(kind), moments.join(u','));

        Task task(kind, settings);
        QElapsedTimer clock;
        clock.start();
        task.start();
        {
            std::vector<std::jthread> cutters;
            for (qint64 delay : delays_us) {
                cutters.emplace_back([&task, delay, &clock] {
                    std::this_thread::sleep_for(std::chrono::microseconds(delay - microseconds_since(clock)));
                    task.cut();
                });
            }
        }
        const qint64 last_cut = clock.elapsed();
        const qint64 bound_ms = connect_seconds * 1000 + end_bound_ms;
        QVERIFY2(task.wait(bound_ms), qPrintable(what + QStringLiteral(": still running after %1 ms").arg(bound_ms)));
        slowest_ms = std::max(slowest_ms, clock.elapsed() - last_cut);

        const QStringList endings = task.endings();
        QVERIFY2(endings.size() == 1, qPrintable(what + QStringLiteral(": ") + endings.join(u'|')));
        const QString& ending = endings.first();
        if (ending.startsWith(QLatin1String("error "))) {
            ++errors;
            QVERIFY2(ending.size() > 6, qPrintable(what + QStringLiteral(": an error without text")));
        } else {
            // A listing that ends well has its whole answer; a run stops between tables, so it has the answers of
            // the tables it reached, in order.
            const QString& whole = reference->answer[kind];
            QVERIFY2(kind == Kind::run ? whole.startsWith(ending) : ending == whole,
                qPrintable(what + QStringLiteral(": ") + ending + QStringLiteral(" where the whole is ") + whole));
        }
        if (ending != reference->answer[kind])
            ++short_of_whole;
    }
    qInfo("%d tasks cut, %d ended short of the whole answer (%d in error); the slowest ended %lld ms after its last "
          "cut",
        rounds, short_of_whole, errors, static_cast<long long>(slowest_ms));
}

BELVORANT_TEST_MAIN(TestCancelStress)
#include "tst_cancel_stress.moc"

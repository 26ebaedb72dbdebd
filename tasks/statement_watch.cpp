#include "tasks/statement_watch.h"

#include "tasks/mysql_client.h"

namespace tasks {

namespace {

// A statement shorter than this is never watched: a run over thousands of quick tables opens no second
// connection at all. A CHECK cancelled in its first second is let run to this mark: most end before it.
constexpr std::chrono::milliseconds watch_after{1000};
constexpr std::chrono::milliseconds read_every{1000};
constexpr std::chrono::milliseconds look_every{100};

} // namespace

bool is_lock_wait(const QString& state)
{
    return state == u"Waiting for table metadata lock" || state == u"Waiting for table level lock"
        || state == u"Waiting for table flush" || state == u"Waiting for backup lock";
}

StatementWatch::StatementWatch(const ConnectionSettings& connection_settings, unsigned long id, bool kill_allowed,
    const std::atomic<bool>& cancel_flag, std::function<void(bool, qsizetype)> lock_wait_handler,
    std::function<void(const QString&)> unavailable_handler)
    : settings(connection_settings)
    , connection_id(id)
    , may_kill(kill_allowed)
    , cancelled(cancel_flag)
    , on_lock_wait(std::move(lock_wait_handler))
    , on_unavailable(std::move(unavailable_handler))
    , thread([this](std::stop_token stop) { watch(stop); })
{
}

StatementWatch::~StatementWatch()
{
    stopping.cancel();
    thread.request_stop();
    thread.join();
}

void StatementWatch::statement_started(qsizetype index)
{
    const std::lock_guard<std::mutex> hold(mutex);
    in_flight = index;
    started_at = std::chrono::steady_clock::now();
}

void StatementWatch::statement_ended()
{
    const std::lock_guard<std::mutex> hold(mutex);
    if (lock_wait_reported)
        report(false, *lock_wait_reported);
    in_flight.reset();
}

bool StatementWatch::killed(qsizetype index) const
{
    const std::lock_guard<std::mutex> hold(mutex);
    return killed_index == index;
}

// With the lock held: a report of the watch's thread can then never come after the end of its statement.
void StatementWatch::report(bool lock_wait, qsizetype index)
{
    if (lock_wait == lock_wait_reported.has_value())
        return;
    if (lock_wait)
        lock_wait_reported = index;
    else
        lock_wait_reported.reset();
    on_lock_wait(lock_wait, index);
}

void StatementWatch::give_up(const QString& failure)
{
    unavailable = true;
    // A run that has ended no longer wants to hear of it.
    if (on_unavailable && !stopping.cancelled())
        on_unavailable(failure);
}

std::optional<StatementWatch::State> StatementWatch::read_state()
{
    // The server's view of one connection of the same account: no PROCESS privilege needed. The id is a number
    // the server gave; nothing else goes into the statement.
    const auto failure = failure_of([this] {
        if (!watcher) {
            watcher = std::make_unique<Connection>(
                Connection::open(settings, {}, WaitPolicy{listing_time_limit, &stopping}));
            watcher->stop_cancelling();
        }
    });
    if (failure) {
        give_up(*failure);
        return std::nullopt;
    }
    std::optional<State> found;
    const auto read_failure = failure_of([this, &found] {
        Cursor cursor = watcher->cursor();
        cursor.execute(QStringLiteral("SELECT STATE, QUERY_ID FROM information_schema.PROCESSLIST WHERE ID = %1")
                           .arg(connection_id));
        const QList<Row> rows = cursor.fetch_all();
        if (!rows.isEmpty())
            found = State{rows.first().value(0), rows.first().value(1)};
    });
    if (read_failure) {
        watcher.reset();
        give_up(*read_failure);
    }
    return found;
}

void StatementWatch::watch(std::stop_token stop)
{
    std::unique_lock<std::mutex> lock(mutex);
    std::chrono::steady_clock::time_point last_read;
    while (!stop.stop_requested()) {
        wake.wait_for(lock, stop, look_every, [] { return false; });
        if (stop.stop_requested() || unavailable || !in_flight)
            continue;
        const auto now = std::chrono::steady_clock::now();
        if (now - started_at < watch_after)
            continue;
        const bool want_kill = may_kill && cancelled.load() && killed_index != in_flight;
        // Once a second, and at once when a cancel comes: a CHECK in a lock wait then ends without delay.
        const bool cancel_news = want_kill && !cancel_seen;
        cancel_seen = cancel_seen || want_kill;
        if (now - last_read < read_every && !cancel_news)
            continue;
        const qsizetype index = *in_flight;
        lock.unlock();
        const std::optional<State> seen = read_state();
        lock.lock();
        last_read = std::chrono::steady_clock::now();
        if (!seen || in_flight != index)
            continue;
        const bool lock_wait = is_lock_wait(seen->state);
        report(lock_wait, index);
        // A CHECK is ended wherever it is, waiting for a lock or scanning: it changes nothing, and a CHECK cut
        // mid-scan leaves its table as it was (the server does not mark a table crashed for a killed check).
        // Its answer then reads like a whole one (MyISAM and Aria "Corrupt", InnoDB "OK"), so the index is
        // marked as killed before the kill goes out: the run drops that answer because it sent the kill, and
        // never has to tell a killed answer from its rows.
        if (want_kill && in_flight == index && !seen->query_id.isEmpty()) {
            killed_index = index;
            lock.unlock();
            failure_of([this, &seen] {
                Cursor cursor = watcher->cursor();
                cursor.execute(QStringLiteral("KILL QUERY ID %1").arg(seen->query_id.toULongLong()));
            });
            lock.lock();
        }
    }
    watcher.reset();
}

} // namespace tasks

// Watches the run's statement from a second, short connection while it runs longer than a second: tells when
// the server has it waiting for a lock, and ends a CHECK when the run is cancelled.
#pragma once

#include "tasks/connection_settings.h"
#include "tasks/mysql_client.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace tasks {

// Whether a server thread state (information_schema.PROCESSLIST.STATE) is a wait for a lock that another
// session holds.
bool is_lock_wait(const QString& state);

class StatementWatch final {
public:
    // `connection_id` is the server's id of the run's connection. `cancelled` is the run's own flag; once it is
    // set and `may_kill`, the statement in flight is ended with KILL QUERY ID once it has run a second. `on_lock_wait` is
    // called on the watch's thread (or the run's), with the watch's lock held so that reports keep their order,
    // whenever the statement at the index starts or stops waiting for a lock. `on_unavailable` is called once,
    // on the watch's thread, with the client's text when the watch cannot open or keep its own connection: lock
    // waits are then neither named nor ended.
    StatementWatch(const ConnectionSettings& settings, unsigned long connection_id, bool may_kill,
        const std::atomic<bool>& cancelled, std::function<void(bool, qsizetype)> on_lock_wait,
        std::function<void(const QString&)> on_unavailable = {});
    ~StatementWatch();
    Q_DISABLE_COPY_MOVE(StatementWatch)

    // Called on the run's thread around each statement.
    void statement_started(qsizetype index);
    void statement_ended();
    // Whether the statement at `index` was ended by this watch's KILL: its answer is then not the table's.
    bool killed(qsizetype index) const;

private:
    struct State {
        QString state;
        QString query_id;
    };
    void watch(std::stop_token stop);
    std::optional<State> read_state();
    void report(bool lock_wait, qsizetype index);
    void give_up(const QString& failure);

    const ConnectionSettings& settings;
    const unsigned long connection_id;
    const bool may_kill;
    const std::atomic<bool>& cancelled;
    std::function<void(bool, qsizetype)> on_lock_wait;
    std::function<void(const QString&)> on_unavailable;

    mutable std::mutex mutex;
    std::condition_variable_any wake;
    std::optional<qsizetype> in_flight;
    std::chrono::steady_clock::time_point started_at;
    std::optional<qsizetype> killed_index;
    // The statement whose lock wait was last reported as begun, if it has not been reported as over.
    std::optional<qsizetype> lock_wait_reported;
    std::unique_ptr<Connection> watcher;
    // Ends the opening of the watch's own connection when the run ends first. An open one is closed as usual.
    Canceller stopping;
    bool unavailable = false;
    bool cancel_seen = false;
    std::jthread thread;
};

} // namespace tasks

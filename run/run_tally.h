// How each table of a run came out, from its answer rows alone, and the counts of a run so far. A table's rows
// are those that arrive before its progress value; the table they belong to is taken from the run's own list,
// never from the table text of a row, since names may hold dots.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace run {

// Whether the server called an answer line an error: its message type is "error" in any mix of capitals and
// small letters (the server sends both "error" and "Error").
bool is_error_type(const QString& message_type);
// The same for "warning".
bool is_warning_type(const QString& message_type);

// Unsupported: the table's engine cannot do the statement, which is neither a fault of the table nor one the
// user can mend by running it again.
// Whether a statement's failure was the server refusing it for its table (a privilege, a missing table), which
// makes that table "com erro", rather than the run's: a client error (2000 to 2999: a lost connection, a
// server gone away, a TLS error), the server's own notice that it shuts down or that the connection was killed,
// a cut by the tool or a time-out (0: no error number), after which the table is not processed.
bool is_refusal_by_server(unsigned int code);

enum class TableOutcome : std::uint8_t { ok, warning, error, unsupported };
inline constexpr std::size_t table_outcomes = 4;

// Whether an answer row is the server's whole answer for a table whose engine cannot do the statement:
// "note" and exactly "The storage engine for the table doesn't support check" (or optimize, repair, analyze).
// InnoDB's "Table does not support optimize, doing recreate + analyze instead" is not one: the work is done.
bool is_unsupported_note(const QString& message_type, const QString& message_text);
// Whether an answer row is the server's refusal of a view by a statement that only tables take (OPTIMIZE, REPAIR,
// ANALYZE): an error "'db.v' is not of type 'BASE TABLE'". Nothing to mend: the view counts as unsupported, and
// its fault, if it has one, is CHECK's to find.
bool is_not_a_table(const QString& message_type, const QString& message_text);

// The outcome of one table, taken row by row: "error" in any row wins, then "warning"; an answer that is that
// note and nothing else, or a view's refusal by a statement for tables (is_not_a_table), is unsupported; a table that no status row calls done ("OK", "Table is already up to
// date") gets a warning too.
class TableAnswer final {
public:
    void take(const QString& message_type, const QString& message_text);
    TableOutcome outcome() const;

private:
    bool error_ = false;
    bool warning_ = false;
    bool done_ = false;
    int rows_ = 0;
    bool unsupported_note_ = false;
    bool not_a_table_ = false;
};

class RunTally final {
public:
    void start(const QString& database, const QStringList& tables);
    // One answer row of the table in hand.
    void take_row(const QString& message_type, const QString& message_text);
    // One progress report: the table in hand is done. Counted per report, never by its value, since values
    // repeat when a run has more than 100 tables.
    void take_table_end();
    // The statement of the table in hand failed and the run ends there: the table counts "com erro", though
    // it is not done (it has no complete answer).
    void take_table_failure();

    const QString& database() const { return database_; }
    const QStringList& tables() const { return tables_; }
    qsizetype total() const { return tables_.size(); }
    qsizetype done() const { return static_cast<qsizetype>(outcomes_.size()); }
    // The table whose statement runs or ran last: the next one not done, or the last one once all are.
    QString table_in_hand() const;
    qsizetype count(TableOutcome outcome) const { return counts_[static_cast<std::size_t>(outcome)]; }
    // The outcome of the table done at `index` of the run's list (below done()).
    TableOutcome outcome_of(qsizetype index) const { return outcomes_[static_cast<std::size_t>(index)]; }
    // The names of the tables done with one of `outcomes`, and the failed one as an error.
    QSet<QString> tables_with(std::initializer_list<TableOutcome> outcomes) const;
    // The tables without a complete answer (the run was cancelled or failed before them), but the failed one.
    QSet<QString> tables_not_processed() const;
    // Where the failed table is in the run's list, or -1.
    qsizetype failed_table() const { return failed_; }

private:
    QString database_;
    QStringList tables_;
    std::vector<TableOutcome> outcomes_; // of the tables done, in the run's order
    std::array<qsizetype, table_outcomes> counts_{};
    TableAnswer answer_;
    qsizetype failed_ = -1;
};

} // namespace run

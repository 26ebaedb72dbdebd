/*
 * Turns the answer rows of a run into one outcome per table and running counts. Rows pass through
 * take_row() into a single TableAnswer; take_table_end() settles it, stores the outcome and
 * empties it for the next table. The number of stored outcomes is thus also the index of the table
 * in hand. A failure is kept apart, as an index with no stored outcome. start() has to come first,
 * since it sets the list those indexes point into.
 */
#include "run/run_tally.h"

#include <algorithm>

namespace run {

bool is_error_type(const QString& message_type)
{
    return message_type.compare(QLatin1String("error"), Qt::CaseInsensitive) == 0;
}

bool is_warning_type(const QString& message_type)
{
    return message_type.compare(QLatin1String("warning"), Qt::CaseInsensitive) == 0;
}

bool is_refusal_by_server(unsigned int code)
{
    // The server's own words for the end of the connection: it is shutting down (1053), or someone killed the
    // connection (1927). Neither is about the table.
    constexpr unsigned int server_shutdown = 1053;
    constexpr unsigned int connection_killed = 1927;
    if (code == server_shutdown || code == connection_killed)
        return false;
    // So 1146 gives true, while 0, 2000, 2013 and 2999 give false.
    return code != 0 && (code < 2000 || code > 2999);
}

bool is_unsupported_note(const QString& message_type, const QString& message_text)
{
    static const QLatin1String prefix("The storage engine for the table doesn't support ");
    if (message_type.compare(QLatin1String("note"), Qt::CaseInsensitive) != 0 || !message_text.startsWith(prefix))
        return false;
    // The rest of the text is compared whole and in small letters, so a longer text that merely
    // begins like the note does not match.
    const QStringView keyword = QStringView(message_text).mid(prefix.size());
    return keyword == u"check" || keyword == u"optimize" || keyword == u"repair" || keyword == u"analyze";
}

bool is_not_a_table(const QString& message_type, const QString& message_text)
{
    return is_error_type(message_type) && message_text.startsWith(u'\'')
        && message_text.endsWith(QStringLiteral("' is not of type 'BASE TABLE'"));
}

void TableAnswer::take(const QString& message_type, const QString& message_text)
{
    ++rows_;
    // Worked out anew at each row: a second row makes it false again, whatever the first one said.
    unsupported_note_ = rows_ == 1 && is_unsupported_note(message_type, message_text);
    // Asked before the general error test, because such a row is of type "error" too and would
    // otherwise set error_, which wins in outcome().
    if (is_not_a_table(message_type, message_text))
        not_a_table_ = true;
    else if (is_error_type(message_type))
        error_ = true;
    else if (is_warning_type(message_type))
        warning_ = true;
    else if (message_type == u"status" && (message_text == u"OK" || message_text == u"Table is already up to date"))
        done_ = true;
}

TableOutcome TableAnswer::outcome() const
{
    if (error_)
        return TableOutcome::error;
    if ((rows_ == 1 && unsupported_note_) || not_a_table_)
        return TableOutcome::unsupported;
    // An answer with no rows ends here as well, since nothing set done_.
    if (warning_ || !done_)
        return TableOutcome::warning;
    return TableOutcome::ok;
}

void RunTally::start(const QString& database, const QStringList& tables)
{
    database_ = database;
    tables_ = tables;
    outcomes_.clear();
    outcomes_.reserve(static_cast<std::size_t>(tables.size()));
    counts_ = {};
    answer_ = {};
    failed_ = -1;
}

void RunTally::take_row(const QString& message_type, const QString& message_text)
{
    answer_.take(message_type, message_text);
}

void RunTally::take_table_end()
{
    // A report beyond the list is dropped, which keeps done() within total() and each stored
    // outcome matched to a name in tables_.
    if (done() >= total())
        return;
    const TableOutcome outcome = answer_.outcome();
    outcomes_.push_back(outcome);
    ++counts_[static_cast<std::size_t>(outcome)];
    answer_ = {};
}

void RunTally::take_table_failure()
{
    if (done() >= total() || failed_ >= 0)
        return;
    // With 3 of 5 tables done, failed_ becomes 3. No outcome is stored, so done() stays 3 while
    // the counts add up to 4.
    failed_ = done();
    ++counts_[static_cast<std::size_t>(TableOutcome::error)];
    answer_ = {};
}

QString RunTally::table_in_hand() const
{
    if (tables_.isEmpty())
        return {};
    // Of 5 tables, 2 done gives index 2, and 5 done gives index 4 rather than one past the end.
    return tables_[std::min(done(), total() - 1)];
}

QSet<QString> RunTally::tables_with(std::initializer_list<TableOutcome> outcomes) const
{
    QSet<QString> names;
    for (std::size_t i = 0; i < outcomes_.size(); ++i) {
        if (std::find(outcomes.begin(), outcomes.end(), outcomes_[i]) != outcomes.end())
            names.insert(tables_[static_cast<qsizetype>(i)]);
    }
    if (failed_ >= 0 && std::find(outcomes.begin(), outcomes.end(), TableOutcome::error) != outcomes.end())
        names.insert(tables_[failed_]);
    return names;
}

QSet<QString> RunTally::tables_not_processed() const
{
    QSet<QString> names;
    // Outcomes are stored in list order, so the tables from done() on are those without one.
    for (qsizetype i = done(); i < total(); ++i) {
        if (i != failed_)
            names.insert(tables_[i]);
    }
    return names;
}

} // namespace run

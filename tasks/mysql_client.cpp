#include "tasks/mysql_client.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

namespace tasks {

namespace {

const char* or_null(const std::optional<QByteArray>& value)
{
    return value ? value->constData() : nullptr;
}

[[noreturn]] void fail(MYSQL* mysql)
{
    throw ClientError(QString::fromUtf8(mysql_error(mysql)));
}

// The name under which a connection keeps its progress handler in the client library's per-connection data.
constexpr char progress_key[] = "belvorant_progress";
// The server's stage names are short phrases; past this many bytes the rest is dropped, so that a report
// costs the same whatever arrives.
constexpr unsigned int stage_name_limit = 200;

int whole_percent(double progress)
{
    if (!(progress > 0.0)) // NaN as well
        return 0;
    return progress >= 100.0 ? 100 : static_cast<int>(progress);
}

int as_int(unsigned int value)
{
    return static_cast<int>(std::min(value, static_cast<unsigned int>(INT_MAX)));
}

// The client library calls this while a statement runs. It finds the connection's handler through that
// connection's own data, so two runs on two threads never see each other's reports.
void report_progress(const MYSQL* mysql, unsigned int stage, unsigned int max_stage, double progress,
    const char* stage_name, unsigned int length) noexcept
{
    void* found = nullptr;
    // The library hands its own handle over as const; reading an option changes nothing in it.
    mysql_get_optionv(const_cast<MYSQL*>(mysql), MARIADB_OPT_USERDATA, const_cast<char*>(progress_key), &found);
    if (found == nullptr)
        return;

    unsigned int taken = stage_name == nullptr ? 0 : std::min(length, stage_name_limit);
    // Cut the name only between two characters of its UTF-8.
    while (taken < length && taken > 0 && (static_cast<unsigned char>(stage_name[taken]) & 0xC0) == 0x80)
        --taken;
    try {
        (*static_cast<const ProgressHandler*>(found))({as_int(stage), as_int(max_stage), whole_percent(progress),
            QString::fromUtf8(stage_name, static_cast<qsizetype>(taken))});
    } catch (...) {
        // Nothing may unwind through the C library; a lost report only leaves the last one standing.
    }
}

} // namespace

ClientError::ClientError(QString text)
    : text_(std::move(text))
    , utf8_(text_.toUtf8())
{
}

std::optional<QString> failure_of(const std::function<void()>& body)
{
    try {
        body();
        return std::nullopt;
    } catch (const ClientError& failure) {
        return failure.text();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Memória insuficiente.");
    } catch (const std::exception& failure) {
        return QString::fromLocal8Bit(failure.what());
    }
}

ClientLibrary::ClientLibrary()
{
    mysql_library_init(0, nullptr, nullptr);
}

ClientLibrary::~ClientLibrary()
{
    mysql_library_end();
}

Connection::Connection(MYSQL* mysql)
    : mysql_(mysql, &mysql_close)
{
}

Connection Connection::open(const ConnectionSettings& settings, const QString& database, ProgressHandler on_progress)
{
    if (!settings.port_problem.isEmpty())
        throw ClientError(settings.port_problem);

    Connection connection(mysql_init(nullptr));
    MYSQL* mysql = connection.mysql_.get();
    if (mysql == nullptr)
        throw std::bad_alloc();

    // The defaults go in first; the [client] group of the option files, read at connect time, replaces
    // them, and what the caller gives explicitly (the environment) wins over both.
    const unsigned int port = default_port;
    mysql_optionsv(mysql, MARIADB_OPT_HOST, default_host);
    mysql_optionsv(mysql, MARIADB_OPT_USER, default_user);
    mysql_optionsv(mysql, MARIADB_OPT_PORT, &port);
    mysql_optionsv(mysql, MYSQL_READ_DEFAULT_GROUP, "client");
    mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (on_progress)
        connection.ask_for_progress(std::move(on_progress));

    const QByteArray db = database.toUtf8();
    if (mysql_real_connect(mysql, or_null(settings.host), or_null(settings.user), or_null(settings.password),
            database.isEmpty() ? nullptr : db.constData(), settings.port.value_or(0u), nullptr, 0)
        == nullptr)
        fail(mysql);

    // An option file may name another character set; names must round-trip whatever it says.
    if (std::strcmp(mysql_character_set_name(mysql), "utf8mb4") != 0
        && mysql_set_character_set(mysql, "utf8mb4") != 0)
        fail(mysql);
    return connection;
}

// The server sends progress reports only to a client that said at connect time that it takes them, so this
// comes before connecting. Reports are a help, not part of the run: if the library cannot take the
// handler, the connection goes on without them.
void Connection::ask_for_progress(ProgressHandler on_progress)
{
    on_progress_ = std::make_unique<ProgressHandler>(std::move(on_progress));
    MYSQL* mysql = mysql_.get();
    if (mysql_optionsv(mysql, MARIADB_OPT_USERDATA, progress_key, static_cast<void*>(on_progress_.get())) == 0)
        mysql_optionsv(mysql, MYSQL_PROGRESS_CALLBACK, reinterpret_cast<void*>(&report_progress));
}

Cursor Connection::cursor()
{
    return Cursor(mysql_.get());
}

void Connection::close()
{
    mysql_.reset();
}

unsigned long Connection::id() const
{
    return mysql_thread_id(mysql_.get());
}

Cursor::Cursor(MYSQL* mysql)
    : mysql_(mysql)
{
}

void Cursor::execute(const QString& statement)
{
    result_.reset();
    const QByteArray text = statement.toUtf8();
    if (mysql_real_query(mysql_, text.constData(), static_cast<unsigned long>(text.size())) != 0)
        fail(mysql_);
}

QList<Row> Cursor::fetch_all()
{
    result_.reset(mysql_store_result(mysql_));
    QList<Row> rows;
    if (!result_) {
        if (mysql_field_count(mysql_) != 0)
            fail(mysql_);
        return rows;
    }
    const unsigned int columns = mysql_num_fields(result_.get());
    rows.reserve(static_cast<qsizetype>(mysql_num_rows(result_.get())));
    while (MYSQL_ROW values = mysql_fetch_row(result_.get())) {
        const unsigned long* lengths = mysql_fetch_lengths(result_.get());
        Row row;
        row.reserve(columns);
        for (unsigned int i = 0; i < columns; ++i)
            row.append(values[i] ? QString::fromUtf8(values[i], static_cast<qsizetype>(lengths[i])) : QString());
        rows.append(std::move(row));
    }
    if (mysql_errno(mysql_) != 0)
        fail(mysql_);
    return rows;
}

void Cursor::release()
{
    result_.reset();
}

QStringList first_values(const ConnectionSettings& settings, const QString& database, const QString& statement)
{
    Connection connection = Connection::open(settings, database);
    Cursor cursor = connection.cursor();
    cursor.execute(statement);
    const QList<Row> rows = cursor.fetch_all();
    cursor.release();
    connection.close();

    QStringList names;
    names.reserve(rows.size());
    for (const Row& row : rows)
        names.append(row.value(0));
    return names;
}

} // namespace tasks

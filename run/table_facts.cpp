/*
 * Builds the Portuguese texts about tables and the judgements behind them, from values handed in
 * and with no state kept. size_text() and free_share() are the base: the tooltip, the marks line,
 * the confirmation and the freed space word their sizes through the first, and the tooltip and
 * fragmented() share the second. confirmation() puts the question together and takes its warnings
 * from confirmation_lines(). The time left is worked out in time_left_words(), to which
 * time_left_text() only adds the dash.
 */
#include "run/table_facts.h"

#include "run/function_catalogue.h"
#include "run/number_format.h"
#include "run/run_summary.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace run::facts {

namespace {

QString tr(const char* text)
{
    // The context is fixed here because these are free functions, with no QObject class to supply
    // one; translations have to be filed under the same context.
    return QCoreApplication::translate("run::facts", text);
}

const QString dash = QStringLiteral(" — ");

// "N coisa" or "N coisas", with the count in dots.
QString counted(qint64 count, const QString& one, const QString& many)
{
    return number(count) + u' ' + (count == 1 ? one : many);
}

bool is_innodb(const QString& engine)
{
    return engine.compare(u"InnoDB", Qt::CaseInsensitive) == 0;
}

// Engines whose DATA_FREE does not tell what OPTIMIZE would give back: Aria reports 0 after deletes, and an
// InnoDB table with every other row deleted reports a tenth free while OPTIMIZE halves its file.
bool free_space_estimated(const QString& engine)
{
    return is_innodb(engine) || engine.compare(u"Aria", Qt::CaseInsensitive) == 0;
}

} // namespace

QString size_text(qint64 bytes)
{
    if (bytes < 1024 && bytes > -1024)
        return counted(bytes, tr("byte"), tr("bytes"));
    static const QString units[] = {QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB")};
    double value = static_cast<double>(bytes);
    for (std::size_t unit = 0; unit < std::size(units); ++unit) {
        value /= 1024.0;
        // Rounded to tenths before the test against 100, so the rounded figure picks the form:
        // 1536 bytes give 15 tenths, "1,5 KB", while 102349 bytes (99,9502 KB) give 1000 tenths
        // and fall through to "100 KB".
        const auto tenths = std::llround(value * 10.0);
        if (std::llabs(tenths) < 1000) {
            const qint64 whole = tenths / 10;
            // The sign stays on the whole part alone: -15 tenths split into -1 and 5, "-1,5", not
            // "-1,-5".
            const qint64 decimal = std::llabs(tenths % 10);
            return QString::number(whole) + u',' + QString::number(decimal) + u' ' + units[unit];
        }
        const auto rounded = std::llround(value);
        // 1023,96 KB is 1,0 MB, not 1.024 KB.
        if (std::llabs(rounded) < 1024 || unit + 1 == std::size(units))
            return number(rounded) + u' ' + units[unit];
    }
    return {}; // not reached: the last unit always answers
}

double free_share(const tasks::TableSize& size)
{
    // Turning away free_bytes of 0 or less also keeps an empty table from dividing 0 by 0 below.
    if (!size.known || size.in_system_tablespace || size.free_bytes <= 0)
        return 0;
    return static_cast<double>(size.free_bytes) / static_cast<double>(size.bytes + size.free_bytes);
}

bool fragmented(const tasks::TableSize& size)
{
    // Both limits are inclusive and both must hold: 900 KB used with 100 KB free is a share of
    // 0,10, yet not fragmented, as less than 1 MB is free.
    return free_share(size) >= fragmented_share && size.free_bytes >= fragmented_bytes;
}

QString name_tooltip(const tasks::TableKind& kind, const std::optional<tasks::TableSize>& size)
{
    if (kind.is_view)
        return kind.name + dash + tr("visão");
    // The server's reason for not opening a table is what matters most of it, whatever else is known.
    if (size && size->unopened) {
        const QString text = kind.engine.isEmpty() ? kind.name : QString(kind.name + dash + kind.engine);
        return size->problem.isEmpty() ? text : QString(text + dash + size->problem);
    }
    if (kind.engine.isEmpty())
        return kind.name;
    QString text = kind.name + dash + kind.engine;
    // Without a known size the text stops at name and engine, so no zero rows or bytes are shown
    // as if they had been read.
    if (!size || !size->known)
        return text;
    // InnoDB counts its rows from a sample of pages: the figure can be off by half.
    const QString rows = counted(size->rows, tr("linha"), tr("linhas"));
    text += dash + (is_innodb(kind.engine) ? tr("cerca de ") + rows : rows) + dash + size_text(size->bytes);
    // The free space of a table in the system tablespace is the shared file's: said of the table, it misleads.
    if (!size->in_system_tablespace) {
        // The share is rounded to a whole percent: 0,174 shows as 17%.
        text += QStringLiteral(", ") + size_text(size->free_bytes) + tr(" livres (")
            + QString::number(std::lround(free_share(*size) * 100.0)) + u'%'
            + (free_space_estimated(kind.engine) ? tr(", estimado pelo servidor)") : QStringLiteral(")"));
    }
    if (size->check_time)
        text += dash + tr("verificada em ")
            + size->check_time->toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    return text;
}

QString marks_text(qsizetype marked, qsizetype total, std::optional<qint64> marked_bytes)
{
    // The total picks singular or plural, not the marked count: 1 of 3 reads "1 de 3 tabelas
    // marcadas".
    QString text = number(marked) + tr(" de ") + counted(total, tr("tabela marcada"), tr("tabelas marcadas"));
    if (marked_bytes)
        text += dash + size_text(*marked_bytes);
    return text;
}

QStringList confirmation_lines(const QString& function_name, const QString& option, const tasks::TableKinds& marked)
{
    // Capitals and outer spaces do not matter: " repair " is taken as REPAIR.
    const QString function = function_name.trimmed().toUpper();
    const bool optimize = function == u"OPTIMIZE";
    const bool repair = function == u"REPAIR";
    if (!optimize && !repair)
        return {};

    qint64 views = 0;
    qint64 innodb = 0;
    // Engines REPAIR does not serve, in the order the marked tables first name them, each with its count.
    QStringList unserved;
    QHash<QString, qint64> unserved_count;
    for (const tasks::TableKind& kind : marked) {
        if (kind.is_view) {
            ++views;
            // A view is counted once, as a view; its engine is never looked at, so it cannot also
            // appear among the unserved engines.
            continue;
        }
        if (is_innodb(kind.engine))
            ++innodb;
        // A table with no engine name is passed over, as a line about its engine would have
        // nothing to name.
        if (!kind.engine.isEmpty() && !run::accepts(QStringLiteral("REPAIR"), kind.engine)) {
            // Counted under the name in small letters, so "CSV" and "csv" share one line, which
            // shows the spelling met first.
            const QString key = kind.engine.toLower();
            if (!unserved_count.contains(key))
                unserved.append(kind.engine);
            ++unserved_count[key];
        }
    }

    QStringList lines;
    if (optimize && innodb > 0) {
        lines.append(innodb == 1 ? tr("1 tabela InnoDB será recriada")
                                 : QString(number(innodb) + tr(" tabelas InnoDB serão recriadas")));
        lines.last() += tr(" (OPTIMIZE recria a tabela e atualiza estatísticas).");
    }
    // The unserved engines are gathered for OPTIMIZE too, but only REPAIR speaks of them.
    if (repair) {
        for (const QString& engine : unserved) {
            const qint64 count = unserved_count.value(engine.toLower());
            lines.append(count == 1
                    ? QString(tr("1 tabela ") + engine + tr(" não suporta REPAIR e será apenas relatada."))
                    : QString(number(count) + tr(" tabelas ") + engine
                          + tr(" não suportam REPAIR e serão apenas relatadas.")));
        }
    }
    if (views > 0) {
        lines.append(views == 1
                ? tr("1 visão não é tabela e terminará com erro.")
                : QString(number(views) + tr(" visões não são tabelas e terminarão com erro.")));
    }
    if (repair && option.trimmed().compare(u"USE_FRM", Qt::CaseInsensitive) == 0) {
        lines.append(tr("USE_FRM recria o índice a partir da definição: "
                        "use somente se REPAIR comum falhar; linhas podem ser perdidas."));
    }
    return lines;
}

QString time_left_text(qint64 bytes_done, qint64 bytes_left, qint64 elapsed_ms, qsizetype tables_done)
{
    const QString words = time_left_words(bytes_done, bytes_left, elapsed_ms, tables_done);
    return words.isEmpty() ? words : dash + words;
}

QString time_left_words(qint64 bytes_done, qint64 bytes_left, qint64 elapsed_ms, qsizetype tables_done)
{
    // Besides holding back early guesses, this keeps bytes_done, the divisor below, above zero.
    if (tables_done < 1 || elapsed_ms < 5000 || bytes_done <= 0)
        return {};
    // Bytes left times the time spent per byte done: 300 MB left after 100 MB in 60000 ms gives
    // 180 s, "cerca de 3 min". The product is taken in double, since bytes times milliseconds
    // could overflow qint64. When more was done than expected, a negative rest counts as 0.
    const double seconds = static_cast<double>(std::max<qint64>(bytes_left, 0)) * static_cast<double>(elapsed_ms)
        / static_cast<double>(bytes_done) / 1000.0;
    // Rounds to the nearest minute: 90 s is 1,5 and shows as 2, so "1 min" is left to the branch
    // below, from 45 s up to 90 s.
    if (seconds >= 90)
        return tr("cerca de ") + number(std::llround(seconds / 60.0)) + tr(" min restantes");
    if (seconds >= 45)
        return tr("cerca de 1 min restantes");
    return tr("menos de 1 min restantes");
}

QString freed_text(qint64 bytes)
{
    if (bytes <= 0)
        return {};
    return dash + size_text(bytes) + tr(" liberados");
}

QStringList confirmation(const QString& account_line, const QString& database, const QString& function_name,
    const QString& option, const QStringList& tables, std::optional<qint64> bytes, const tasks::TableKinds& kinds)
{
    QString count = number(tables.size()) + (tables.size() == 1 ? tr(" tabela") : tr(" tabelas"));
    if (bytes)
        count += dash + size_text(*bytes);
    QStringList lines{tr("Servidor: ") + account_line, tr("Banco de dados: ") + database,
        tr("Comando: ") + run::statement_title(function_name, option), tr("Tabelas: ") + count,
        run::table_list(tables)};
    // For functions other than OPTIMIZE and REPAIR this is empty, and the question ends at the
    // table names.
    const QStringList warnings = confirmation_lines(function_name.toUpper(), option, kinds);
    // The empty string leaves a blank line between the question and its warnings.
    if (!warnings.isEmpty())
        lines << QString() << warnings;
    return lines;
}

bool repairable(const tasks::TableKind& kind)
{
    // An empty engine name is left to run::accepts() to judge, unlike in confirmation_lines(),
    // which skips it.
    return !kind.is_view && run::accepts(QStringLiteral("REPAIR"), kind.engine);
}

} // namespace run::facts

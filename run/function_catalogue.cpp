/*
 * Answers each question about a maintenance function from one static table of entries. Questions
 * about a single function go through find_function, and each caller settles what an unknown name
 * gives: a CHECK for the statement, title and verb, and an empty or false answer for the rest. The
 * entries hold source texts, not translations, so a verb is translated when it is asked for.
 */
#include "run/function_catalogue.h"

#include "tasks/mysql_client.h"

#include <QCoreApplication>

namespace run {

namespace {

// Must equal the context written in the QT_TRANSLATE_NOOP entries below, or translate finds no
// match and returns the Portuguese source text.
const char* const context = "run::functions";

} // namespace

const QList<MaintenanceFunction>& functions()
{
    // Built on the first call and never changed, so the pointers find_function hands out stay
    // good. Check stays first: verb_of falls back on the first entry.
    static const QList<MaintenanceFunction> all = {
        {QStringLiteral("Check"), QStringLiteral("CHECK"),
            {QStringLiteral("Quick"), QStringLiteral("Extended"), QStringLiteral("Fast"), QStringLiteral("Medium"),
                QStringLiteral("Changed")},
            QT_TRANSLATE_NOOP("run::functions", "Verificando"), false, {}},
        {QStringLiteral("Optimize"), QStringLiteral("OPTIMIZE"), {QString()},
            QT_TRANSLATE_NOOP("run::functions", "Otimizando"), true, {}},
        {QStringLiteral("Repair"), QStringLiteral("REPAIR"),
            {QStringLiteral("Quick"), QStringLiteral("Extended"), QStringLiteral("Use_FRM")},
            QT_TRANSLATE_NOOP("run::functions", "Reparando"), true,
            {QStringLiteral("MyISAM"), QStringLiteral("Aria"), QStringLiteral("ARCHIVE"), QStringLiteral("CSV")}},
        // Reads the table and updates its statistics: nothing to confirm. MyISAM and Aria answer "Table is
        // already up to date" when nothing changed since the last one.
        {QStringLiteral("Analyze"), QStringLiteral("ANALYZE"), {QString()},
            QT_TRANSLATE_NOOP("run::functions", "Analisando"), false,
            {QStringLiteral("MyISAM"), QStringLiteral("Aria"), QStringLiteral("InnoDB")}},
    };
    return all;
}

QStringList function_names()
{
    QStringList names;
    for (const MaintenanceFunction& function : functions())
        names.append(function.name);
    return names;
}

const MaintenanceFunction* find_function(const QString& name)
{
    const QString wanted = name.trimmed();
    for (const MaintenanceFunction& function : functions()) {
        // Comparing the keyword alone also finds the display name, since the two differ only in
        // case here: " optimize " matches OPTIMIZE. An entry whose name is another word would not
        // be found by it.
        if (wanted.compare(function.keyword, Qt::CaseInsensitive) == 0)
            return &function;
    }
    return nullptr;
}

QStringList options_of(const QString& name)
{
    const MaintenanceFunction* function = find_function(name);
    return function != nullptr ? function->options : QStringList();
}

QString verb_of(const QString& name)
{
    const MaintenanceFunction* function = find_function(name);
    return QCoreApplication::translate(context, (function != nullptr ? *function : functions().first()).verb);
}

QString statement(const QString& name, const QString& option, const QString& table)
{
    const MaintenanceFunction* function = find_function(name);
    if (function == nullptr)
        return tasks::table_statement(QStringLiteral("CHECK"), {}, table);
    return tasks::table_statement(function->keyword, option, table);
}

QString statement_title(const QString& name, const QString& option)
{
    const MaintenanceFunction* function = find_function(name);
    QString text = (function != nullptr ? function->keyword : QStringLiteral("CHECK")) + QStringLiteral(" TABLE");
    const QString given = option.trimmed();
    // Upper case is for this title alone; statement() passes the option on as given. "check" with
    // " quick " gives "CHECK TABLE QUICK", an unknown name with the same option just "CHECK
    // TABLE".
    if (function != nullptr && !given.isEmpty())
        text += u' ' + given.toUpper();
    return text;
}

bool asks_confirmation(const QString& name)
{
    const MaintenanceFunction* function = find_function(name);
    return function != nullptr && function->asks_confirmation;
}

bool accepts(const QString& name, const QString& engine)
{
    const MaintenanceFunction* function = find_function(name);
    if (function == nullptr)
        return false;
    // The empty list is tested first because contains() on it is false, which would turn every
    // engine away from OPTIMIZE.
    return function->engines.isEmpty() || function->engines.contains(engine, Qt::CaseInsensitive);
}

} // namespace run

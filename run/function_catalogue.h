// The maintenance functions the tool offers, in one place: how the function box names them and the options it
// offers for each, the caption's verb, the statement for one table, whether "Executar" asks first, and which
// engines do the work. Pure functions over one table of entries; adding a function is adding an entry.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace run {

struct MaintenanceFunction {
    // As the function box offers it ("Check") and as the statement says it ("CHECK").
    QString name;
    QString keyword;
    // The option box's items, in its order; a function without options offers the one empty option.
    QStringList options;
    // The caption's verb while a table is in hand, as a source text for QCoreApplication::translate.
    const char* verb = nullptr;
    // Whether "Executar" first asks "Confirmar": the function rebuilds or repairs tables.
    bool asks_confirmation = false;
    // The engines that do the work, in any case; for the others the server answers with a note alone. Empty
    // when every engine does.
    QStringList engines;
};

// Every function, in the order the function box offers them.
const QList<MaintenanceFunction>& functions();
QStringList function_names();

// The entry for a function's name or keyword, in any case and with blanks around it; nullptr for none.
const MaintenanceFunction* find_function(const QString& name);

// The options the option box offers for a function, in its order; none for an unknown function.
QStringList options_of(const QString& name);

// "Verificando", "Otimizando", "Reparando", "Analisando"; an unknown function runs as a check.
QString verb_of(const QString& name);

// The statement for one table: the function's keyword, TABLE, the name quoted as an identifier, then the
// option, trimmed, as given. An unknown function is CHECK without the option.
QString statement(const QString& name, const QString& option, const QString& table);

// The statement as the confirmation names it, without a table: "REPAIR TABLE USE_FRM".
QString statement_title(const QString& name, const QString& option);

bool asks_confirmation(const QString& name);

// Whether the function does its work on a table of that engine (REPAIR on MyISAM, Aria, ARCHIVE and CSV;
// ANALYZE on MyISAM, Aria and InnoDB), in any case. False for an unknown function.
bool accepts(const QString& name, const QString& engine);

} // namespace run

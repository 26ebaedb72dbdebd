#include "ui/catalogue.h"

#include "run/product.h"
#include "tasks/database_loader.h"
#include "tasks/retired_tasks.h"
#include "tasks/table_loader.h"

#include <cstdio>

namespace ui {

namespace {

template <class Task>
bool is_running(const std::unique_ptr<Task>& task)
{
    return task && task->isRunning();
}

} // namespace

Catalogue::Catalogue(QObject* parent)
    : QObject(parent)
{
    read_settings();
}

Catalogue::~Catalogue()
{
    abandon();
}

void Catalogue::abandon()
{
    tasks::retire(db_loader);
    tasks::retire(table_loader);
    tasks::retire(kind_loader);
    tasks::retire(size_loader);
}

void Catalogue::read_settings()
{
    settings_ = tasks::ConnectionSettings::read();
    // As the server's own clients do, a file passed over is said on the terminal, and the rest still counts.
    for (const QString& warning : settings_.warnings)
        std::fprintf(stderr, "%s\n", warning.toLocal8Bit().constData());
}

bool Catalogue::listing_databases() const
{
    return is_running(db_loader);
}

void Catalogue::load_databases()
{
    if (is_running(db_loader))
        return;
    emit database_listing_started();
    db_loader = std::make_unique<tasks::DatabaseLoader>(QString::fromUtf16(run::database_listing), settings_);
    connect(db_loader.get(), &tasks::DatabaseLoader::server_identified, this, &Catalogue::on_server_identified);
    connect(db_loader.get(), &tasks::DatabaseLoader::databases_loaded, this, &Catalogue::databases_listed);
    connect(db_loader.get(), &tasks::DatabaseLoader::error, this, [this](const QString& message) {
        emit server_line_changed(settings_.account_line());
        emit database_listing_failed(message);
    });
    db_loader->start();
}

bool Catalogue::reconnect()
{
    if (is_running(db_loader))
        return false;
    tasks::retire(table_loader);
    read_settings();
    emit settings_read(settings_);
    emit server_line_changed({});
    return true;
}

void Catalogue::on_server_identified(const QString& version, bool encrypted, bool certificate_verified, bool over_tcp)
{
    QString transport = tr("sem TLS");
    if (encrypted)
        transport = certificate_verified ? tr("TLS, certificado verificado") : tr("TLS, certificado não verificado");
    // The transport is the one the client library reports, not the one the settings expected.
    QString line = settings_.account_line_over(over_tcp) + QStringLiteral(" — ") + version;
    // Over the local socket the server counts the connection as secure; TLS is named only when it is there.
    if (over_tcp || encrypted)
        line += QStringLiteral(" — ") + transport;
    emit server_line_changed(line);
}

bool Catalogue::load_tables(const QString& database)
{
    if (is_running(table_loader) && database == table_loader->database)
        return false;
    tasks::retire(table_loader);
    if (database.isEmpty())
        return true;
    table_loader = std::make_unique<tasks::TableLoader>(database, settings_);
    // Its signals go through the task itself, so whatever of a replaced task is still on its way goes with it.
    tasks::TableLoader* loader = table_loader.get();
    connect(loader, &tasks::TableLoader::tables_loaded, loader,
        [this, database](const QStringList& tables) { emit tables_listed(database, tables); });
    connect(loader, &tasks::TableLoader::error, loader,
        [this, database](const QString& message) { emit table_listing_failed(database, message); });
    loader->start();
    return true;
}

void Catalogue::load_kinds(const QString& database)
{
    tasks::retire(kind_loader);
    tasks::retire(size_loader);
    if (database.isEmpty())
        return;
    kind_loader = std::make_unique<tasks::TableKindLoader>(database, settings_);
    tasks::TableKindLoader* loader = kind_loader.get();
    connect(loader, &tasks::TableKindLoader::kinds_loaded, loader,
        [this, database](const tasks::TableKinds& kinds) { emit kinds_listed(database, kinds); });
    // The grid works without the kinds: a failure here only leaves the tooltips as the names.
    loader->start();
}

void Catalogue::load_sizes(const QString& database)
{
    tasks::retire(size_loader);
    size_loader = std::make_unique<tasks::TableSizeLoader>(database, settings_);
    tasks::TableSizeLoader* loader = size_loader.get();
    connect(loader, &tasks::TableSizeLoader::sizes_loaded, loader,
        [this, database](const tasks::TableSizes& sizes) { emit sizes_listed(database, sizes); });
    connect(loader, &tasks::TableSizeLoader::error, loader,
        [this, database](const QString& message) { emit size_listing_failed(database, message); });
    connect(loader, &QThread::finished, loader, [this] { emit size_listing_ended(); });
    loader->start();
}

} // namespace ui

// What the window lists from the server, apart from its widgets: the connection settings it reads (and their
// warnings), the database listing with the server line it brings, the table listing of the database chosen
// last, and reconnecting. It owns the two listing tasks; what they find reaches the window through signals.
#pragma once

#include "tasks/connection_settings.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace tasks {
class DatabaseLoader;
class TableLoader;
} // namespace tasks

namespace ui {

class Catalogue final : public QObject {
    Q_OBJECT

public:
    // Reads the settings.
    explicit Catalogue(QObject* parent);
    // Waits for no listing: one still at work is abandoned (it only reads).
    ~Catalogue() override;
    Q_DISABLE_COPY_MOVE(Catalogue)

    // Every connection of the window uses these, read when it starts and again only on reconnect(), so that a
    // run always goes to the server whose tables the grid shows.
    const tasks::ConnectionSettings& settings() const { return settings_; }
    bool listing_databases() const;

    // Starts the database listing, unless one goes.
    void load_databases();
    // Starts the listing of `database`'s tables; the latest choice wins: a listing still at work for another
    // database is abandoned, never waited for. Returns false when that database's listing already goes and
    // nothing changed; an empty name only abandons the listing in hand.
    bool load_tables(const QString& database);
    // Reads the settings again, to list the databases again: false while the database listing still goes.
    bool reconnect();
    // Abandons both listings.
    void abandon();

signals:
    void database_listing_started();
    void databases_listed(const QStringList& databases);
    void database_listing_failed(const QString& message);
    // A table listing's answer, with the database it lists: it counts only while that is still the one chosen.
    void tables_listed(const QString& database, const QStringList& tables);
    void table_listing_failed(const QString& database, const QString& message);
    // Which account, server and transport the window talks to; empty while nobody knows.
    void server_line_changed(const QString& line);
    void settings_read(const tasks::ConnectionSettings& settings);

private:
    void read_settings();
    void on_server_identified(const QString& version, bool encrypted, bool certificate_verified, bool over_tcp);

    tasks::ConnectionSettings settings_;
    std::unique_ptr<tasks::DatabaseLoader> db_loader;
    std::unique_ptr<tasks::TableLoader> table_loader;
};

} // namespace ui

// What the window lists from the server, apart from its widgets: the connection settings it reads (and their
// warnings), the database listing with the server line it brings, the table listing of the database chosen
// last, the kinds and sizes of the listed tables, and reconnecting. It owns the listing tasks; what they find
// reaches the window through signals.
#pragma once

#include "tasks/connection_settings.h"
#include "tasks/table_details.h"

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
    // Starts reading the kinds of `database`'s tables, which opens none (after every table listing); a reading of
    // kinds or sizes still at work is abandoned. An empty name only abandons them.
    void load_kinds(const QString& database);
    // Starts reading the sizes of `database`'s tables, which opens every one (F6); one still at work is abandoned.
    void load_sizes(const QString& database);
    // Reads the settings again, to list the databases again: false while the database listing still goes.
    bool reconnect();
    // Abandons every listing.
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
    // The kinds or sizes of `database`'s tables; they count only while the grid still lists that database.
    void kinds_listed(const QString& database, const tasks::TableKinds& kinds);
    void sizes_listed(const QString& database, const tasks::TableSizes& sizes);
    void size_listing_failed(const QString& database, const QString& message);
    // The reading of sizes asked last has ended, answered or not.
    void size_listing_ended();

private:
    void read_settings();
    void on_server_identified(const QString& version, bool encrypted, bool certificate_verified, bool over_tcp);

    tasks::ConnectionSettings settings_;
    std::unique_ptr<tasks::DatabaseLoader> db_loader;
    std::unique_ptr<tasks::TableLoader> table_loader;
    std::unique_ptr<tasks::TableKindLoader> kind_loader;
    std::unique_ptr<tasks::TableSizeLoader> size_loader;
};

} // namespace ui

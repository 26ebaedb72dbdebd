// Lists, on its own thread, the tables of one database.
#pragma once

#include <QStringList>
#include <QThread>

namespace tasks {

class TableLoader final : public QThread {
    Q_OBJECT

public:
    explicit TableLoader(const QString& database);

    const QString database;

signals:
    void tables_loaded(const QStringList& tables);
    void error(const QString& message);

protected:
    void run() override;
};

} // namespace tasks

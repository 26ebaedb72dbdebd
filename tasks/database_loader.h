// Lists, on its own thread, the databases whose names begin with the product prefix.
#pragma once

#include <QStringList>
#include <QThread>

namespace tasks {

class DatabaseLoader final : public QThread {
    Q_OBJECT

public:
    DatabaseLoader() = default;

signals:
    void databases_loaded(const QStringList& databases);
    void error(const QString& message);

protected:
    void run() override;
};

} // namespace tasks

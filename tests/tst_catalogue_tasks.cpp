// The two listing tasks against the private server: what they list, and how they fail.
#include "tasks/database_loader.h"
#include "tasks/table_loader.h"
#include "test_support.h"

#include <QSignalSpy>

using namespace testing;

class TestCatalogueTasks final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void lists_databases_with_the_prefix();
};

void TestCatalogueTasks::initTestCase()
{
    PrivateServer::use();
}

void TestCatalogueTasks::lists_databases_with_the_prefix()
{
    AdminSession admin;
    admin.recreate_database(QStringLiteral("belvorant_smoke"));
    tasks::DatabaseLoader loader;
    QSignalSpy loaded(&loader, &tasks::DatabaseLoader::databases_loaded);
    QSignalSpy failed(&loader, &tasks::DatabaseLoader::error);
    loader.start();
    QVERIFY(loader.wait(20000));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size() + failed.size(), 1, 5000);
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
    QVERIFY(loaded.first().first().toStringList().contains(QStringLiteral("belvorant_smoke")));
}

BELVORANT_TEST_MAIN(TestCatalogueTasks)
#include "tst_catalogue_tasks.moc"

// What the user reads in a new window, with no server: the title, the labels and the boxes under them, the
// buttons, both grids' headers, the bar, and the state each starts in. Widgets are found by what they show,
// so a changed caption fails here whatever the widget is called.
#include "window_driver.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

using namespace testing;

namespace {

// How the user finds a thing in the window.
enum class Shown {
    window_title, // the title bar
    label,        // a label with this text
    labelled_box, // the box right under the label with this text
    button,       // a button with this caption
    grid,         // a grid with these header labels
    bar,          // a progress bar showing this text
};

const QString title = QStringLiteral("Manutenção em Bancos de Dados");

template <class Widget> QList<Widget*> showing(const QWidget& window, const QString& text)
{
    QList<Widget*> found;
    for (Widget* widget : window.findChildren<Widget*>()) {
        if (widget->text() == text)
            found.append(widget);
    }
    return found;
}

QStringList header_labels(const QAbstractItemView& grid)
{
    QStringList labels;
    const QAbstractItemModel* model = grid.model();
    for (int column = 0; column < model->columnCount(); ++column)
        labels.append(model->headerData(column, Qt::Horizontal).toString());
    return labels;
}

// The box whose top edge is nearest below the label's bottom edge, among those that span its left edge.
QComboBox* box_under(const QWidget& window, const QLabel& label)
{
    const QRect above(label.mapTo(&window, QPoint(0, 0)), label.size());
    QComboBox* nearest = nullptr;
    int gap = 0;
    for (QComboBox* box : window.findChildren<QComboBox*>()) {
        const QRect place(box->mapTo(&window, QPoint(0, 0)), box->size());
        if (place.left() > above.left() || place.right() < above.left() || place.top() < above.bottom())
            continue;
        if (nearest == nullptr || place.top() - above.bottom() < gap) {
            nearest = box;
            gap = place.top() - above.bottom();
        }
    }
    return nearest;
}

} // namespace

class TestWindowTexts final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void starts_with_the_check_options_and_nothing_listed();
    void shows_what_the_user_reads_data();
    void shows_what_the_user_reads();
};

void TestWindowTexts::initTestCase()
{
    // Nothing listens: the window's database listing fails at once, into the recorder.
    qputenv("DB_HOST", "127.0.0.1");
    qputenv("DB_PORT", QByteArray::number(closed_port()));
}

void TestWindowTexts::starts_with_the_check_options_and_nothing_listed()
{
    WindowDriver window;
    // No event has been handled yet: what the constructor alone made.
    QCOMPARE(window.func_combo()->currentText(), QStringLiteral("Check"));
    QCOMPARE(window.options(),
        (QStringList {QStringLiteral("Quick"), QStringLiteral("Extended"), QStringLiteral("Fast"),
            QStringLiteral("Medium"), QStringLiteral("Changed")}));
    QCOMPARE(window.opt_combo()->currentText(), QStringLiteral("Quick"));
    QCOMPARE(window.db_combo()->count(), 0);
    QCOMPARE(window.table_grid()->rowCount(), 0);
    QVERIFY(!window.cancel_button()->isEnabled());
    QVERIFY(window.execute_button()->isEnabled());
    QVERIFY(window.btn_check_all()->isEnabled());
    QVERIFY(window.btn_uncheck_all()->isEnabled());
    QCOMPARE(window.progress_bar()->value(), 0);
}

void TestWindowTexts::shows_what_the_user_reads_data()
{
    QTest::addColumn<Shown>("shown");
    QTest::addColumn<QString>("text");       // what the thing shows, or the label over it
    QTest::addColumn<QStringList>("items");  // a box's items, a grid's header labels
    QTest::addColumn<QString>("current");    // a box's current text
    QTest::addColumn<bool>("enabled");

    const QStringList none;
    QTest::newRow("the window's title") << Shown::window_title << title << none << QString() << true;
    QTest::newRow("the title at the top, bold") << Shown::label << title << none << QString() << true;
    QTest::newRow("\"Banco de dados\" over an empty box")
        << Shown::labelled_box << QStringLiteral("Banco de dados") << none << QString() << true;
    QTest::newRow("\"Função\" over the four functions, Check chosen")
        << Shown::labelled_box << QStringLiteral("Função")
        << QStringList {QStringLiteral("Check"), QStringLiteral("Optimize"), QStringLiteral("Repair"),
               QStringLiteral("Analyze")}
        << QStringLiteral("Check") << true;
    QTest::newRow("\"Opção\" over Check's options, Quick chosen")
        << Shown::labelled_box << QStringLiteral("Opção")
        << QStringList {QStringLiteral("Quick"), QStringLiteral("Extended"), QStringLiteral("Fast"),
               QStringLiteral("Medium"), QStringLiteral("Changed")}
        << QStringLiteral("Quick") << true;
    QTest::newRow("\"Executar\" enabled") << Shown::button << QStringLiteral("Executar") << none << QString() << true;
    QTest::newRow("\"Marcar todos\" enabled")
        << Shown::button << QStringLiteral("Marcar todos") << none << QString() << true;
    QTest::newRow("\"Desmarcar todos\" enabled")
        << Shown::button << QStringLiteral("Desmarcar todos") << none << QString() << true;
    QTest::newRow("\"Cancelar\" disabled") << Shown::button << QStringLiteral("Cancelar") << none << QString() << false;
    QTest::newRow("the table grid: a blank header over the marks, then \"Tabela\"; no rows")
        << Shown::grid << QString() << QStringList {QString(), QStringLiteral("Tabela")} << QString() << true;
    QTest::newRow("the result grid: its four headers; no rows")
        << Shown::grid << QString()
        << QStringList {QStringLiteral("Tabela"), QStringLiteral("Operação"), QStringLiteral("Tipo de Mensagem"),
               QStringLiteral("Texto da Mensagem")}
        << QString() << true;
    QTest::newRow("the bar at 0%, from 0 to 100") << Shown::bar << QStringLiteral("0%") << none << QString() << true;
}

void TestWindowTexts::shows_what_the_user_reads()
{
    QFETCH(Shown, shown);
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QFETCH(QString, current);
    QFETCH(bool, enabled);

    WindowDriver window;
    QCOMPARE(window.app.size(), QSize(1400, 700));
    window.app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.app));
    const QWidget& app = window.app;

    QWidget* widget = nullptr;
    switch (shown) {
    case Shown::window_title:
        QCOMPARE(app.windowTitle(), text);
        return;
    case Shown::label: {
        const QList<QLabel*> labels = showing<QLabel>(app, text);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->styleSheet(), QStringLiteral("font-size: 20px; font-weight: bold;"));
        widget = labels.first();
        break;
    }
    case Shown::labelled_box: {
        const QList<QLabel*> labels = showing<QLabel>(app, text);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->styleSheet(), QString());
        QVERIFY(labels.first()->isVisible());
        QComboBox* box = box_under(app, *labels.first());
        QVERIFY(box != nullptr);
        QCOMPARE(testing::items(*box), items);
        QCOMPARE(box->currentText(), current);
        widget = box;
        break;
    }
    case Shown::button: {
        const QList<QPushButton*> buttons = showing<QPushButton>(app, text);
        QCOMPARE(buttons.size(), 1);
        widget = buttons.first();
        break;
    }
    case Shown::grid: {
        QList<QAbstractItemView*> grids;
        for (QAbstractItemView* view : app.findChildren<QAbstractItemView*>()) {
            if (qobject_cast<QHeaderView*>(view) == nullptr && header_labels(*view) == items)
                grids.append(view);
        }
        QCOMPARE(grids.size(), 1);
        QCOMPARE(grids.first()->model()->rowCount(), 0);
        widget = grids.first();
        break;
    }
    case Shown::bar: {
        const QList<QProgressBar*> bars = showing<QProgressBar>(app, text);
        QCOMPARE(bars.size(), 1);
        QCOMPARE(bars.first()->minimum(), 0);
        QCOMPARE(bars.first()->maximum(), 100);
        QCOMPARE(bars.first()->value(), 0);
        widget = bars.first();
        break;
    }
    }
    QVERIFY(widget->isVisible());
    QCOMPARE(widget->isEnabled(), enabled);
}

BELVORANT_TEST_MAIN(TestWindowTexts)
#include "tst_window_texts.moc"

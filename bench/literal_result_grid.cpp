/*
 * The constructor settles the look and the column rules once; each answer then appends a read-only
 * row and scrolls down to it. An error type colours the whole row red.
 */
#include "literal_result_grid.h"

#include "ui/result_model.h"

#include <QApplication>
#include <QHeaderView>

namespace bench {

LiteralResultGrid::LiteralResultGrid()
{
    QFont grid_font = QApplication::font();
    grid_font.setPointSize(10);
    // The columns must exist before the labels are set, since labels go only to columns already
    // there.
    setColumnCount(ui::result_column::count);
    setHorizontalHeaderLabels({QStringLiteral("Tabela"), QStringLiteral("Operação"),
        QStringLiteral("Tipo de Mensagem"), QStringLiteral("Texto da Mensagem")});
    setFont(grid_font);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Comes after the call for all sections, which would otherwise put this column back to
    // ResizeToContents.
    horizontalHeader()->setSectionResizeMode(ui::result_column::message_text, QHeaderView::Stretch);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(0);
}

void LiteralResultGrid::add_result_row(const QString& tabela, const QString& operacao, const QString& tipo_msg,
    const QString& texto_msg)
{
    const int row = rowCount();
    insertRow(row);
    QTableWidgetItem* cells[] = {new QTableWidgetItem(tabela), new QTableWidgetItem(operacao),
        new QTableWidgetItem(tipo_msg), new QTableWidgetItem(texto_msg)};
    if (run::is_error_type(tipo_msg)) {
        for (QTableWidgetItem* cell : cells)
            cell->setForeground(Qt::red);
    }
    // The cells' order must match the column numbers; setItem hands each item's ownership to the
    // table.
    for (int column = 0; column < ui::result_column::count; ++column)
        setItem(row, column, cells[column]);
    scrollToBottom();
}

} // namespace bench

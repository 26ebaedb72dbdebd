// The lines of the result grid: four texts per answer row, red when the server called the row an error.
// Lines are added in batches so that thousands of rows cost one insert, not thousands.
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <vector>

namespace ui {

struct ResultLine {
    std::array<QString, 4> texts; // table, operation, message type, message text
    bool is_error = false;
};

// A line is an error line when its message type is "error" in any mix of capitals and small letters.
ResultLine make_result_line(const QString& tabela, const QString& operacao, const QString& tipo_msg,
    const QString& texto_msg);

class ResultModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void append(std::vector<ResultLine> lines);
    void clear();
    const ResultLine& line(int row) const { return lines_[static_cast<std::size_t>(row)]; }

private:
    std::vector<ResultLine> lines_;
};

} // namespace ui

#include "ui/result_model.h"

#include <QBrush>

namespace ui {

ResultLine make_result_line(const QString& tabela, const QString& operacao, const QString& tipo_msg,
    const QString& texto_msg)
{
    return ResultLine{{tabela, operacao, tipo_msg, texto_msg},
        tipo_msg.compare(QLatin1String("error"), Qt::CaseInsensitive) == 0};
}

int ResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int ResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= 4)
        return {};
    const ResultLine& result = line(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return result.texts[static_cast<std::size_t>(index.column())];
    case Qt::ForegroundRole:
        return result.is_error ? QVariant(QBrush(Qt::red)) : QVariant();
    default:
        return {};
    }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case 0:
        return QStringLiteral("Tabela");
    case 1:
        return QStringLiteral("Operação");
    case 2:
        return QStringLiteral("Tipo de Mensagem");
    case 3:
        return QStringLiteral("Texto da Mensagem");
    default:
        return {};
    }
}

Qt::ItemFlags ResultModel::flags(const QModelIndex& index) const
{
    // Shown, never selected or edited.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void ResultModel::append(std::vector<ResultLine> lines)
{
    if (lines.empty())
        return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(lines.size()) - 1);
    if (lines_.empty())
        lines_ = std::move(lines);
    else
        lines_.insert(lines_.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    endInsertRows();
}

void ResultModel::clear()
{
    beginResetModel();
    lines_ = {};
    endResetModel();
}

} // namespace ui

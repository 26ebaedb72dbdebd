#include "ui/result_model.h"

#include <QBrush>

#include <algorithm>
#include <utility>

namespace ui {

bool is_error_type(const QString& message_type)
{
    return message_type.compare(QLatin1String("error"), Qt::CaseInsensitive) == 0;
}

ResultLine make_result_line(const QString& tabela, const QString& operacao, const QString& tipo_msg,
    const QString& texto_msg)
{
    return ResultLine{{tabela, operacao, tipo_msg, texto_msg}, is_error_type(tipo_msg)};
}

int ResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(count_);
}

int ResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : result_column::count;
}

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= result_column::count)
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
    case result_column::table:
        return QStringLiteral("Tabela");
    case result_column::operation:
        return QStringLiteral("Operação");
    case result_column::message_type:
        return QStringLiteral("Tipo de Mensagem");
    case result_column::message_text:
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

void ResultModel::append(std::deque<ResultLine>& lines, std::size_t count)
{
    count = std::min(count, lines.size());
    if (count == 0)
        return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(count) - 1);
    for (std::size_t taken = 0; taken < count; ++taken) {
        if (count_ % block_size == 0) {
            blocks_.emplace_back();
            blocks_.back().reserve(block_size);
        }
        blocks_.back().push_back(std::move(lines.front()));
        lines.pop_front();
        ++count_;
    }
    endInsertRows();
}

void ResultModel::clear()
{
    beginResetModel();
    blocks_ = {};
    count_ = 0;
    endResetModel();
}

} // namespace ui

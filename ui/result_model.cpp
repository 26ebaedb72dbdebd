#include "ui/result_model.h"

#include "ui/plain_tooltip.h"

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <utility>

namespace ui {

ResultLine make_result_line(const QString& tabela, const QString& operacao, const QString& tipo_msg,
    const QString& texto_msg, std::uint32_t table)
{
    return ResultLine{
        {tabela, operacao, tipo_msg, texto_msg}, table, run::is_error_type(tipo_msg), run::is_warning_type(tipo_msg)};
}

int ResultModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return static_cast<int>(shown_);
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
    // Long texts are cut at the cell's edge; the whole of them shows on hovering.
    case Qt::ToolTipRole:
        return plain_tooltip(result.texts[static_cast<std::size_t>(index.column())]);
    case Qt::ForegroundRole:
        if (result.is_error)
            return QBrush(Qt::red);
        // A dark amber that reads on white (contrast 4.8:1) and is told apart from the red at a glance.
        if (result.is_warning)
            return QBrush(warning_colour());
        return {};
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
        return tr("Tabela");
    case result_column::operation:
        return tr("Operação");
    case result_column::message_type:
        return tr("Tipo de Mensagem");
    case result_column::message_text:
        return tr("Texto da Mensagem");
    default:
        return {};
    }
}

Qt::ItemFlags ResultModel::flags(const QModelIndex& index) const
{
    // Shown, never selected or edited.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QColor warning_colour()
{
    return QColor(0x9a, 0x67, 0x00);
}

// Each line is looked at once as it comes and once more at most, when its table turns out to be a problem:
// the filter stays ready at a constant cost per line.
void ResultModel::append(std::deque<ResultLine>& lines, std::size_t count)
{
    count = std::min(count, lines.size());
    for (std::size_t taken = 0; taken < count; ++taken) {
        ResultLine& line = lines.front();
        if (!open_.open || line.table != open_.table) {
            close_open_table();
            open_ = OpenTable{true, line.table, count_, false, {}};
        }
        if (!open_.shown) {
            if (line.is_problem()) {
                open_.shown = true;
                for (std::size_t at = open_.first; at < count_; ++at)
                    problems_.push_back(at);
            } else {
                open_.answer.take(line.texts[result_column::message_type], line.texts[result_column::message_text]);
            }
        }
        if (open_.shown)
            problems_.push_back(count_);
        if (count_ % block_size == 0) {
            blocks_.emplace_back();
            blocks_.back().reserve(block_size);
        }
        blocks_.back().push_back(std::move(line));
        lines.pop_front();
        ++count_;
    }
    publish();
}

void ResultModel::end_tables(std::uint32_t tables)
{
    if (open_.open && open_.table < tables) {
        close_open_table();
        publish();
    }
}

// A table without an error or a warning line may still be a problem: one that no status line calls done. One
// whose engine cannot do the statement is not.
void ResultModel::close_open_table()
{
    const run::TableOutcome outcome = open_.answer.outcome();
    if (open_.open && !open_.shown && outcome != run::TableOutcome::ok && outcome != run::TableOutcome::unsupported) {
        for (std::size_t at = open_.first; at < count_; ++at)
            problems_.push_back(at);
    }
    open_ = {};
}

void ResultModel::publish()
{
    const std::size_t target = problems_only_ ? problems_.size() : count_;
    if (target <= shown_)
        return;
    beginInsertRows({}, static_cast<int>(shown_), static_cast<int>(target) - 1);
    shown_ = target;
    endInsertRows();
}

void ResultModel::clear()
{
    beginResetModel();
    blocks_ = {};
    count_ = 0;
    problems_ = {};
    open_ = {};
    shown_ = 0;
    endResetModel();
}

void ResultModel::set_problems_only(bool only)
{
    if (only == problems_only_)
        return;
    beginResetModel();
    problems_only_ = only;
    shown_ = only ? problems_.size() : count_;
    endResetModel();
}

std::size_t ResultModel::kept_index(int row) const
{
    const auto at = static_cast<std::size_t>(row);
    return problems_only_ ? problems_[at] : at;
}

int ResultModel::shown_row(std::size_t at) const
{
    if (!problems_only_)
        return static_cast<int>(at);
    const auto found = std::lower_bound(problems_.cbegin(), problems_.cend(), at);
    return found != problems_.cend() && *found == at ? static_cast<int>(found - problems_.cbegin()) : -1;
}

} // namespace ui

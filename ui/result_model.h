// The lines of the result grid: four texts per answer row, red when the server called the row an error.
// Lines are added in batches so that thousands of rows cost one insert, not thousands, and kept in blocks of
// a fixed size so that a growing grid never moves the lines it already holds.
#pragma once

#include "run/run_tally.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace ui {

// The result grid's columns, in the order of a result row.
namespace result_column {
enum : int { table, operation, message_type, message_text, count };
} // namespace result_column

// The text colour of a warning line; error lines are red.
QColor warning_colour();

struct ResultLine {
    std::array<QString, result_column::count> texts; // by result_column
    // Which of the run's tables the line answers for, counted from 0 in the run's order.
    std::uint32_t table = 0;
    bool is_error = false;
    bool is_warning = false;
    // Makes its whole table one that "Mostrar somente erros e avisos" keeps.
    bool is_problem() const { return is_error || is_warning; }
};

ResultLine make_result_line(const QString& tabela, const QString& operacao, const QString& tipo_msg,
    const QString& texto_msg, std::uint32_t table = 0);

class ResultModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Moves the first `count` of `lines` in at the end and takes them off `lines`. A line of a later table
    // than the line before it ends that line's table.
    void append(std::deque<ResultLine>& lines, std::size_t count);
    // Every table before `tables` (as counted in ResultLine::table) has all of its lines in.
    void end_tables(std::uint32_t tables);
    void clear();

    // Shows only the lines of the tables whose outcome (as the run's tally reads it) is an error or a
    // warning, or all lines again. Every line is kept either way. Lines that arrive meanwhile go on show when
    // their table shows: at once from its first error or warning line on, or at its end.
    void set_problems_only(bool only);
    bool problems_only() const { return problems_only_; }

    // The line shown at `row`.
    const ResultLine& line(int row) const { return kept(kept_index(row)); }
    // Every line received, shown or not, in the order received: kept(0) to kept(kept_count() - 1).
    std::size_t kept_count() const { return count_; }
    const ResultLine& kept(std::size_t at) const { return blocks_[at / block_size][at % block_size]; }
    // Where the line shown at `row` is kept, and where a kept line is shown (-1 when the filter hides it).
    std::size_t kept_index(int row) const;
    int shown_row(std::size_t at) const;
    // The kept lines of the tables with errors or warnings, in order.
    const std::vector<std::size_t>& problems() const { return problems_; }

private:
    // The table of the newest lines, still open to more, and what its lines say so far.
    struct OpenTable {
        bool open = false;
        std::uint32_t table = 0;
        std::size_t first = 0; // its first kept line
        bool shown = false;    // its lines are among the problems
        run::TableAnswer answer;
    };
    void close_open_table();
    // Puts every line kept but not yet on show on show, in one insert.
    void publish();

    static constexpr std::size_t block_size = 4096;
    std::vector<std::vector<ResultLine>> blocks_;
    std::size_t count_ = 0;
    // Kept up to date as lines arrive, so that turning the filter on costs no pass over every line.
    std::vector<std::size_t> problems_;
    OpenTable open_;
    // The rows on show: count_ or problems_.size() once the insert that shows them has been announced.
    std::size_t shown_ = 0;
    bool problems_only_ = false;
};

} // namespace ui

// Takes a run's answer rows and progress values as they arrive and puts them on show: the result grid and
// the bar. A run over thousands of small tables sends rows faster than a grid can take them one by one (each
// insert, scroll and repaint costs more than the row), so rows wait here and go in together, at most once a
// frame while they stream; a row after a quiet spell still goes in on the next pass of the event loop. The run's
// tally is the session's, which counts each row and progress report as it arrives; the feed only shows them.
#pragma once

#include "ui/result_model.h"

#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QObject>

#include <array>
#include <deque>
#include <optional>

class QFontMetricsF;
class QProgressBar;
class QTableView;
class QTimer;

namespace ui {

class ResultColumns;

class ResultFeed final : public QObject {
    Q_OBJECT

public:
    // Shows rows through `model`, the model of `grid` (set up, with its font, before this is made), and
    // progress values on `bar`.
    ResultFeed(QTableView* grid, ResultModel* model, QProgressBar* bar, QObject* parent);
    Q_DISABLE_COPY_MOVE(ResultFeed)

    // A new run: the grid emptied and its columns back to their header widths (but those the user has sized),
    // the bar at 0, nothing queued.
    void reset();
    void add_row(const QString& tabela, const QString& operacao, const QString& tipo_msg, const QString& texto_msg);
    // The bar repaints at once for every value, so it takes the newest value along with the rows.
    void set_progress(int value);
    // Puts everything received so far on show now rather than at the next paced flush.
    void flush();

signals:
    // Rows or a progress value have just gone on show, at most once a frame.
    void shown();

private:
    // How much time one flush may spend; unlimited puts in every queued row.
    struct Budget {
        std::optional<qint64> ms;
    };
    void schedule();
    void take_pending(Budget budget);
    void fit_columns(std::size_t count);
    std::optional<int> width_bound(const QFontMetricsF& metrics, const QString& text);
    void reset_columns();

    QTableView* grid_;
    ResultColumns* columns_;
    QProgressBar* bar_;
    ResultModel* model_;
    QTimer* timer_;
    QElapsedTimer since_flush_;
    std::deque<ResultLine> pending_rows_;
    std::optional<int> pending_progress_;
    // The progress reports received in this run: the table that rows arriving now answer for.
    std::uint32_t tables_ended_ = 0;

    // The first three columns are as wide as their widest text so far (kept by columns_), measured as the item
    // view would, rather than re-measured from every row on each change.
    int cell_padding_ = 0;
    // Texts seen lately in each column, with their widths for the first three: an answer repeats its
    // operations, types and messages, so each is measured once and its lines share one copy of it.
    std::array<QHash<QString, int>, result_column::count> known_texts_;
    // Each printable ASCII character's advance in the grid's font, for the cheap bound on a text's width.
    std::optional<QFont> advances_font_;
    std::array<qreal, 128> advances_{};
    int bound_slack_ = 0;
};

} // namespace ui

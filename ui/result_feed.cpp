#include "ui/result_feed.h"

#include "ui/result_columns.h"

#include <QHeaderView>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTimer>
#include <QtMath>

#include <algorithm>

namespace ui {

namespace {

// How long a stream of rows waits at most before the grid shows it: about one frame.
constexpr qint64 frame_ms = 16;
// How long one timed flush spends putting rows into the grid, and in slices of how many rows, so that a burst
// never holds the window still; the rest waits for the next pass.
constexpr qint64 flush_budget_ms = 6;
constexpr std::size_t flush_slice = 512;
// How many distinct texts of one column are remembered for measuring and sharing.
constexpr qsizetype known_texts_limit = 4096;

// A text's width in whole pixels as an item view sizes its cell: rounded up.
int text_width(const QFontMetricsF& metrics, const QString& text)
{
    return qCeil(metrics.horizontalAdvance(text));
}

// What a cell adds around its text, as the item delegate sizes it, plus the grid line, which takes one pixel
// of the column in QTableView's own sizing.
int cell_padding_of(QTableView* grid)
{
    QStyleOptionViewItem option;
    option.initFrom(grid);
    option.font = grid->font();
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("M");
    option.fontMetrics = QFontMetrics(grid->font());
    const QSize hint = grid->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), grid);
    return std::max(0, hint.width() - text_width(QFontMetricsF(grid->font()), option.text))
        + (grid->showGrid() ? 1 : 0);
}

} // namespace

ResultFeed::ResultFeed(QTableView* grid, ResultModel* model, QProgressBar* bar, QObject* parent)
    : QObject(parent)
    , grid_(grid)
    , columns_(new ResultColumns(grid, this))
    , bar_(bar)
    , model_(model)
    , timer_(new QTimer(this))
{
    cell_padding_ = cell_padding_of(grid_);
    reset_columns();
    timer_->setSingleShot(true);
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, [this] { take_pending(Budget{flush_budget_ms}); });
}

void ResultFeed::reset()
{
    timer_->stop();
    pending_rows_.clear();
    pending_progress_.reset();
    tables_ended_ = 0;
    model_->clear();
    reset_columns();
    bar_->setValue(0);
}

void ResultFeed::add_row(const QString& tabela, const QString& operacao, const QString& tipo_msg,
    const QString& texto_msg)
{
    pending_rows_.push_back(make_result_line(tabela, operacao, tipo_msg, texto_msg, tables_ended_));
    if (!timer_->isActive())
        schedule();
}

void ResultFeed::set_progress(int value)
{
    ++tables_ended_;
    pending_progress_ = value;
    if (!timer_->isActive())
        schedule();
}

void ResultFeed::flush()
{
    take_pending(Budget{});
}

// A frame after the last flush, or on the next pass of the event loop when that frame is over.
void ResultFeed::schedule()
{
    const qint64 since = since_flush_.isValid() ? since_flush_.elapsed() : frame_ms;
    timer_->start(static_cast<int>(std::max<qint64>(0, frame_ms - since)));
}

// Puts queued rows into the grid, all of them or as many as the budget's time allows, then the newest
// progress value on the bar once the rows before it are in.
void ResultFeed::take_pending(Budget budget)
{
    timer_->stop();
    if (pending_rows_.empty() && !pending_progress_)
        return;
    since_flush_.start();
    if (!pending_rows_.empty()) {
        do {
            const std::size_t slice = std::min(pending_rows_.size(), flush_slice);
            fit_columns(slice);
            model_->append(pending_rows_, slice);
        } while (!pending_rows_.empty() && (!budget.ms || since_flush_.elapsed() < *budget.ms));
        grid_->scrollToBottom();
    }
    if (pending_rows_.empty() && pending_progress_) {
        model_->end_tables(tables_ended_);
        bar_->setValue(*pending_progress_);
        pending_progress_.reset();
    }
    if (!pending_rows_.empty() || pending_progress_)
        schedule();
    emit shown();
}

void ResultFeed::reset_columns()
{
    QHeaderView* header = grid_->horizontalHeader();
    for (int column = 0; column < ResultColumns::fitted_columns; ++column)
        columns_->set_fitted_width(column, header->sectionSizeHint(column));
    for (auto& known : known_texts_)
        known.clear();
}

// Widens the measured columns to the first `count` queued rows, and lets those rows share the texts already
// held. Shaping a text is most of a row's cost, and most texts cannot widen their column: a cheap bound on a
// text's width (the sum of its characters' own advances) is taken first, and only a text whose bound passes
// the column's width is measured. A text kept unmeasured holds its bound, negated, and is measured should the
// column ever be narrower than that bound.
void ResultFeed::fit_columns(std::size_t count)
{
    const QFontMetricsF metrics(grid_->font());
    for (std::size_t column = 0; column < known_texts_.size(); ++column) {
        QHash<QString, int>& known = known_texts_[column];
        const bool measured = column < ResultColumns::fitted_columns;
        int widest = measured ? columns_->fitted_width(static_cast<int>(column)) : 0;
        for (std::size_t row = 0; row < count; ++row) {
            QString& text = pending_rows_[row].texts[column];
            auto seen = known.find(text);
            if (seen == known.end()) {
                // Table names and error texts rarely repeat beyond their own table: start afresh now and
                // then rather than keep every one.
                if (known.size() >= known_texts_limit)
                    known.clear();
                int width = 0;
                if (measured) {
                    const std::optional<int> bound = width_bound(metrics, text);
                    if (bound && *bound <= widest) {
                        width = -*bound;
                    } else {
                        width = text_width(metrics, text) + cell_padding_;
                        // The bound learns from every text measured: it never again falls short of one.
                        if (bound && width > *bound)
                            bound_slack_ += width - *bound;
                    }
                }
                seen = known.insert(text, width);
            } else {
                text = seen.key();
            }
            if (measured && seen.value() < 0 && -seen.value() > widest)
                seen.value() = text_width(metrics, text) + cell_padding_;
            widest = std::max(widest, seen.value());
        }
        if (measured && widest != columns_->fitted_width(static_cast<int>(column)))
            columns_->set_fitted_width(static_cast<int>(column), widest);
    }
}

// An upper bound of what text_width() plus the padding gives for `text`, when every character is one whose
// advance is kept; otherwise none.
std::optional<int> ResultFeed::width_bound(const QFontMetricsF& metrics, const QString& text)
{
    if (!advances_font_ || *advances_font_ != grid_->font()) {
        advances_font_ = grid_->font();
        bound_slack_ = 0;
        for (std::size_t c = 0; c < advances_.size(); ++c)
            advances_[c] = metrics.horizontalAdvance(QChar(static_cast<char16_t>(c)));
    }
    qreal sum = 0;
    for (const QChar c : text) {
        if (c.unicode() < u' ' || c.unicode() >= advances_.size())
            return std::nullopt;
        sum += advances_[c.unicode()];
    }
    // Without kerning, a text is as wide as its characters' advances; kerning brings glyphs closer in the fonts
    // a grid uses, and should a font ever set them apart, the slack learnt from measured texts covers it.
    return qCeil(sum) + bound_slack_ + cell_padding_;
}

} // namespace ui

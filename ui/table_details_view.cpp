/*
 * Adds table kinds, sizes and a running count of marks to a grid with check boxes in column 0 and
 * names in column 1. A new listing empties the index and asks for kinds by signal; sizes are asked
 * for separately, on demand. Answers come back with their database name and are dropped unless it
 * is still the listed one, then the index feeds tooltips, colours, totals and menu actions. The
 * totals follow single mark changes through a per-row copy of the marks, and are rebuilt whenever
 * sizes or the listing change.
 */
#include "ui/table_details_view.h"

#include "run/table_facts.h"
#include "ui/plain_tooltip.h"

#include <QAction>
#include <QBrush>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QTableWidget>

#include <utility>

namespace ui {

TableDetailsView::TableDetailsView(QTableWidget* grid, QLabel* marks_line, QMenu* menu, QWidget* window,
    std::function<QString()> listed_database, QObject* parent)
    : QObject(parent)
    , grid_(grid)
    , marks_line_(marks_line)
    , window_(window)
    , listed_database_(std::move(listed_database))
{
    marks_line_->setTextFormat(Qt::PlainText);

    menu->addSeparator();
    read_sizes_action_ = new QAction(tr("Ler tamanhos e espaço livre"), window);
    read_sizes_action_->setObjectName(QStringLiteral("read_sizes_action"));
    read_sizes_action_->setShortcut(QKeySequence(Qt::Key_F6));
    read_sizes_action_->setShortcutContext(Qt::WindowShortcut);
    read_sizes_action_->setToolTip(tr(
        "Abre cada tabela do banco para ler linhas, tamanho, espaço livre e última verificação. Num servidor em "
        "produção isso renova o cache de tabelas, e uma tabela MyISAM ou Aria danificada é reparada ao ser "
        "aberta, conforme as opções de recuperação padrão do servidor."));
    menu->setToolTipsVisible(true);
    // The window holds the action as well as the menu, so F6 works while the menu is closed.
    window->addAction(read_sizes_action_);
    menu->addAction(read_sizes_action_);
    connect(read_sizes_action_, &QAction::triggered, this, &TableDetailsView::ask_then_read_sizes);

    mark_repairable_ = menu->addAction(tr("Marcar somente tabelas que aceitam REPAIR"));
    mark_repairable_->setObjectName(QStringLiteral("mark_repairable_action"));
    connect(mark_repairable_, &QAction::triggered, this,
        [this] { mark_where([this](const QString& name) { return index_.accepts_repair(name); }); });
    mark_fragmented_ = menu->addAction(tr("Marcar somente tabelas fragmentadas"));
    mark_fragmented_->setObjectName(QStringLiteral("mark_fragmented_action"));
    connect(mark_fragmented_, &QAction::triggered, this,
        [this] { mark_where([this](const QString& name) { return index_.fragmented(name); }); });
    unmark_views_ = menu->addAction(tr("Desmarcar visões"));
    unmark_views_->setObjectName(QStringLiteral("unmark_views_action"));
    connect(unmark_views_, &QAction::triggered, this, [this] {
        // The predicate names the rows to leave alone: with only_unmark set, a table the user has
        // unmarked stays unmarked.
        mark_where([this](const QString& name) { return !index_.is_view(name); }, true);
    });

    connect(grid_, &QTableWidget::itemChanged, this, &TableDetailsView::take_mark_change);
    refresh_actions();
    show_marks_line();
}

// What was known, or asked, of another listing no longer counts: asking for the new kinds (or for none)
// abandons the readings still at work.
void TableDetailsView::listing_changed()
{
    index_.clear();
    sizes_reading_ = false;
    // Must follow the clear: with no sizes known the byte total restarts at zero. The grid must
    // already hold the new rows, since the copy of the marks takes its length from them.
    recount();
    refresh_actions();
    emit kinds_wanted(listed_database_());
}

// Puts no question to the user; ask_then_read_sizes does that first. An empty database name means
// nothing is listed, and a second request is ignored while one is at work.
void TableDetailsView::read_sizes()
{
    const QString database = listed_database_();
    if (database.isEmpty() || sizes_reading_)
        return;
    sizes_reading_ = true;
    refresh_actions();
    emit sizes_wanted(database);
}

void TableDetailsView::sizes_reading_ended()
{
    // Taking sizes does not clear this flag, so the action stays disabled until this call, whether
    // or not sizes arrived.
    sizes_reading_ = false;
    refresh_actions();
}

Message TableDetailsView::read_sizes_question()
{
    return Message{MessageKind::question, tr("Ler tamanhos e espaço livre"),
        tr("Ler tamanhos abre todas as tabelas; o servidor pode tentar reparar uma tabela MyISAM ou Aria "
           "danificada ao abri-la. Continuar?"),
        {}, tr("&Executar"), tr("Cancelar"), true, {}};
}

void TableDetailsView::ask_then_read_sizes()
{
    if (listed_database_().isEmpty() || sizes_reading_)
        return;
    if (!sizes_question_answered_) {
        if (!present_(window_, read_sizes_question()))
            return;
        // Only a yes is remembered, and a new listing does not reset it; after a no, the next
        // request asks again.
        sizes_question_answered_ = true;
    }
    read_sizes();
}

void TableDetailsView::show_faults()
{
    const QBrush red(Qt::red);
    const QSet<QString> unopened = index_.unopened_tables();
    for (int row = 0; row < grid_->rowCount(); ++row) {
        QTableWidgetItem* name = grid_->item(row, 1);
        // Views keep the grey that take_kinds gave them.
        if (name == nullptr || index_.is_view(name->text()))
            continue;
        // Only a name that is red now is given back the default colour, so a table that opens on a
        // later reading loses its mark and other colours stay.
        if (unopened.contains(name->text()))
            name->setForeground(red);
        else if (name->foreground() == red)
            name->setForeground(QBrush());
    }
}

void TableDetailsView::take_kinds(const QString& database, const tasks::TableKinds& kinds)
{
    if (database != listed_database_())
        return;
    index_.set_kinds(kinds);
    QFont italic = grid_->font();
    italic.setItalic(true);
    const QBrush grey = grid_->palette().brush(QPalette::Disabled, QPalette::Text);
    for (int row = 0; row < grid_->rowCount(); ++row) {
        QTableWidgetItem* name = grid_->item(row, 1);
        if (name == nullptr)
            continue;
        if (index_.is_view(name->text())) {
            name->setFont(italic);
            name->setForeground(grey);
        }
        show_tooltip(row);
    }
    refresh_actions();
}

void TableDetailsView::take_sizes(const QString& database, const tasks::TableSizes& sizes)
{
    if (database != listed_database_())
        return;
    index_.set_sizes(sizes);
    show_sizes();
}

void TableDetailsView::show_sizes()
{
    for (int row = 0; row < grid_->rowCount(); ++row)
        show_tooltip(row);
    show_faults();
    // The old total was summed from the previous sizes, so it is rebuilt rather than adjusted.
    recount();
    refresh_actions();
    // Sent last, when the index, totals and actions already agree.
    emit sizes_read();
}

void TableDetailsView::update_sizes(const QString& database, const tasks::TableSizes& sizes)
{
    if (database != listed_database_())
        return;
    index_.update_sizes(sizes);
    show_sizes();
}

void TableDetailsView::show_tooltip(int row)
{
    QTableWidgetItem* name = grid_->item(row, 1);
    if (name == nullptr)
        return;
    if (const auto kind = index_.kind(name->text()))
        name->setToolTip(plain_tooltip(run::facts::name_tooltip(*kind, index_.size(name->text()))));
}

qint64 TableDetailsView::bytes_of_row(int row) const
{
    const QTableWidgetItem* name = grid_->item(row, 1);
    if (name == nullptr)
        return 0;
    // A table whose size was not read counts as zero bytes.
    return index_.size(name->text()).value_or(tasks::TableSize{}).bytes;
}

void TableDetailsView::take_mark_change(QTableWidgetItem* item)
{
    // The signal also fires for the fonts, colours and tooltips set on names in column 1.
    if (item == nullptr || item->column() != 0)
        return;
    const int row = item->row();
    // A row added since the last recount has no entry yet; the next recount takes it in.
    if (row < 0 || static_cast<std::size_t>(row) >= marked_rows_.size())
        return;
    const char now = item->checkState() == Qt::Checked ? 1 : 0;
    // Without this, a change to the cell that leaves its mark as it was would be counted twice.
    if (marked_rows_[static_cast<std::size_t>(row)] == now)
        return;
    marked_rows_[static_cast<std::size_t>(row)] = now;
    // With 3 rows marked and 500 bytes, unmarking one of 200 gives sign -1, then 2 rows and 300
    // bytes.
    const qint64 sign = now != 0 ? 1 : -1;
    marked_ += sign;
    if (index_.sizes_known())
        marked_bytes_ += sign * bytes_of_row(row);
    schedule_marks_line();
}

// Rebuilds the copy of the marks and both totals from the grid, the starting point
// take_mark_change adjusts from.
void TableDetailsView::recount()
{
    const int rows = grid_->rowCount();
    marked_rows_.assign(static_cast<std::size_t>(rows), 0);
    marked_ = 0;
    marked_bytes_ = 0;
    for (int row = 0; row < rows; ++row) {
        const QTableWidgetItem* check = grid_->item(row, 0);
        if (check == nullptr || check->checkState() != Qt::Checked)
            continue;
        marked_rows_[static_cast<std::size_t>(row)] = 1;
        ++marked_;
        if (index_.sizes_known())
            marked_bytes_ += bytes_of_row(row);
    }
    show_marks_line();
}

// "Marcar todos" over 10,000 rows changes 10,000 marks: the line is written once, after the last.
void TableDetailsView::schedule_marks_line()
{
    if (marks_line_due_)
        return;
    // The first change queues the call; later ones return early until show_marks_line clears the
    // flag.
    marks_line_due_ = true;
    QMetaObject::invokeMethod(this, &TableDetailsView::show_marks_line, Qt::QueuedConnection);
}

void TableDetailsView::show_marks_line()
{
    marks_line_due_ = false;
    if (grid_->rowCount() == 0) {
        marks_line_->clear();
        return;
    }
    // While sizes are unknown no byte total is passed, rather than a misleading zero.
    marks_line_->setText(run::facts::marks_text(
        marked_, grid_->rowCount(), index_.sizes_known() ? std::optional<qint64>(marked_bytes_) : std::nullopt));
}

// Must be called after each change to the listing, the index or sizes_reading_, as nothing else
// updates the enabled states. Fragmentation needs sizes; the other two marking actions need only
// kinds.
void TableDetailsView::refresh_actions()
{
    const bool listed = !listed_database_().isEmpty();
    read_sizes_action_->setEnabled(listed && !sizes_reading_);
    mark_repairable_->setEnabled(listed && index_.kinds_known());
    unmark_views_->setEnabled(listed && index_.kinds_known());
    mark_fragmented_->setEnabled(listed && index_.sizes_known());
}

void TableDetailsView::mark_where(const std::function<bool(const QString&)>& keep, bool only_unmark)
{
    for (int row = 0; row < grid_->rowCount(); ++row) {
        QTableWidgetItem* check = grid_->item(row, 0);
        const QTableWidgetItem* name = grid_->item(row, 1);
        if (check == nullptr || name == nullptr)
            continue;
        const bool kept = keep(name->text());
        if (only_unmark && kept)
            continue;
        // Each real change comes back through itemChanged to take_mark_change, which keeps the
        // totals, so none are touched here.
        check->setCheckState(kept ? Qt::Checked : Qt::Unchecked);
    }
}

} // namespace ui

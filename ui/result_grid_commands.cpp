#include "ui/result_grid_commands.h"

#include "run/copied_line.h"
#include "run/number_format.h"
#include "ui/result_model.h"
#include "ui/run_status.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QTableView>

#include <array>
#include <functional>

namespace ui {

namespace {

// Builds the copied text over `count` kept lines chosen by `kept_at`, in one allocation: a copy of a
// hundred thousand lines must not make the window wait. (A quoted field may add a little to that.)
QString copied_lines(const ResultModel& model, std::size_t count, const std::function<std::size_t(std::size_t)>& kept_at)
{
    std::array<QString, result_column::count> titles;
    qsizetype size = 0;
    for (std::size_t column = 0; column < titles.size(); ++column) {
        titles[column] = model.headerData(static_cast<int>(column), Qt::Horizontal).toString();
        size += titles[column].size() + 1;
    }
    for (std::size_t i = 0; i < count; ++i) {
        for (const QString& text : model.kept(kept_at(i)).texts)
            size += text.size() + 1;
    }
    QString copied;
    copied.reserve(size);
    auto append_line = [&copied](const std::array<QString, result_column::count>& texts) {
        for (std::size_t column = 0; column < texts.size(); ++column) {
            copied += copied_field(texts[column]);
            copied += column + 1 < texts.size() ? u'\t' : u'\n';
        }
    };
    append_line(titles);
    for (std::size_t i = 0; i < count; ++i)
        append_line(model.kept(kept_at(i)).texts);
    return copied;
}

} // namespace

QString copied_field(const QString& text)
{
    // The command line prints its rows by the same rule.
    return run::copied_field(text);
}

QString copied_text(const ResultModel& model, CopiedLines which)
{
    if (which == CopiedLines::all)
        return copied_lines(model, model.kept_count(), [](std::size_t i) { return i; });
    const std::vector<std::size_t>& problems = model.problems();
    return copied_lines(model, problems.size(), [&problems](std::size_t i) { return problems[i]; });
}

QString copied_text(const ResultModel& model, std::size_t kept_line)
{
    return copied_lines(model, 1, [kept_line](std::size_t) { return kept_line; });
}

ResultGridCommands::ResultGridCommands(QTableView* grid, ResultModel* model, QLabel* filter_note, QObject* parent)
    : QObject(parent)
    , grid_(grid)
    , model_(model)
    , menu_(new QMenu(grid))
    , filter_note_(filter_note)
{
    QAction* copy_line_action = add_action(tr("Copiar linha"), "copy_line_action");
    // The item view's own Ctrl+C copies a single cell; the whole line is what is worth pasting.
    copy_line_action->setShortcut(QKeySequence::Copy);
    copy_line_action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy_line_action, &QAction::triggered, this, &ResultGridCommands::copy_line);
    connect(add_action(tr("Copiar tudo"), "copy_all_action"), &QAction::triggered, this,
        [this] { QGuiApplication::clipboard()->setText(copied_text(*model_, CopiedLines::all)); });
    connect(add_action(tr("Copiar erros e avisos"), "copy_problems_action"), &QAction::triggered, this,
        [this] { QGuiApplication::clipboard()->setText(copied_text(*model_, CopiedLines::problems)); });
    menu_->addSeparator();
    QAction* filter = add_action(tr("Mostrar somente erros e avisos"), "problems_only_action");
    filter->setCheckable(true);
    filter->setChecked(model_->problems_only());
    connect(filter, &QAction::toggled, this, &ResultGridCommands::show_problems_only);

    // Not in the menu: keys only, from anywhere in the window.
    auto* next_error = new QAction(grid_);
    next_error->setObjectName(QStringLiteral("next_error_action"));
    next_error->setShortcut(Qt::Key_F8);
    connect(next_error, &QAction::triggered, this, [this] { move_to_error(+1); });
    auto* previous_error = new QAction(grid_);
    previous_error->setObjectName(QStringLiteral("previous_error_action"));
    previous_error->setShortcut(Qt::SHIFT | Qt::Key_F8);
    connect(previous_error, &QAction::triggered, this, [this] { move_to_error(-1); });
    grid_->addActions({next_error, previous_error});

    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this, &ResultGridCommands::show_menu);

    // Names and texts from the server may follow; the note is never read as markup.
    filter_note_->setTextFormat(Qt::PlainText);
    filter_note_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    filter_note_->setVisible(model_->problems_only());
    // At most once a frame while lines stream in, and only while the filter is on.
    connect(model_, &QAbstractItemModel::rowsInserted, this, &ResultGridCommands::refresh_filter_note);
    connect(model_, &QAbstractItemModel::modelReset, this, &ResultGridCommands::refresh_filter_note);
}

QAction* ResultGridCommands::add_action(const QString& text, const char* name)
{
    auto* action = new QAction(text, grid_);
    action->setObjectName(QLatin1String(name));
    // An action's shortcut works only once a widget holds it.
    grid_->addAction(action);
    menu_->addAction(action);
    return action;
}

void ResultGridCommands::set_run_going(bool going)
{
    run_going_ = going;
    refresh_filter_note();
}

// While the filter is on, the window says so under the grid, so that a short or empty grid is never taken
// for the whole answer.
void ResultGridCommands::refresh_filter_note()
{
    if (!model_->problems_only()) {
        filter_note_->hide();
        return;
    }
    const auto kept = static_cast<qint64>(model_->kept_count());
    const qint64 shown = model_->rowCount();
    QString text = tr("Mostrando somente erros e avisos: ") + run::number(shown) + tr(" de ")
        + run::number(kept) + (kept == 1 ? tr(" linha") : tr(" linhas"));
    if (shown == 0 && kept > 0 && !run_going_)
        text += tr(" — nenhuma tabela com erro ou aviso");
    filter_note_->setText(text);
    filter_note_->show();
}

void ResultGridCommands::show_menu(const QPoint& position)
{
    // The position is in the viewport's coordinates, as indexAt takes it. A menu opened from the keyboard
    // comes up at the current line, so the line there is the current one.
    menu_row_ = grid_->indexAt(position).row();
    menu_->exec(grid_->viewport()->mapToGlobal(position));
    menu_row_ = -1;
}

void ResultGridCommands::copy_line()
{
    const int row = menu_row_ >= 0 ? menu_row_ : grid_->currentIndex().row();
    if (row < 0 || row >= model_->rowCount())
        return;
    QGuiApplication::clipboard()->setText(copied_text(*model_, model_->kept_index(row)));
}

// The current line stays current when the filter still shows it.
void ResultGridCommands::show_problems_only(bool only)
{
    const QModelIndex current = grid_->currentIndex();
    const std::size_t kept = current.isValid() ? model_->kept_index(current.row()) : 0;
    model_->set_problems_only(only);
    if (!current.isValid())
        return;
    const int row = model_->shown_row(kept);
    if (row >= 0) {
        grid_->setCurrentIndex(model_->index(row, current.column()));
        grid_->scrollTo(grid_->currentIndex());
    }
}

// From the current line to the next error or warning line in `direction` (+1 down, -1 up), round past the ends; with
// no current line, from the first line down or the last one up. The grid takes the focus, which is what
// shows the current line in a grid that selects nothing.
void ResultGridCommands::move_to_error(int direction)
{
    const int rows = model_->rowCount();
    if (rows == 0)
        return;
    const QModelIndex current = grid_->currentIndex();
    const int from = current.isValid() ? current.row() : (direction > 0 ? -1 : rows);
    for (int step = 1; step <= rows; ++step) {
        const int row = ((from + direction * step) % rows + rows) % rows;
        if (model_->line(row).is_problem()) {
            const QModelIndex target = model_->index(row, current.isValid() ? current.column() : 0);
            grid_->setCurrentIndex(target);
            grid_->scrollTo(target);
            grid_->setFocus(Qt::ShortcutFocusReason);
            return;
        }
    }
}

} // namespace ui

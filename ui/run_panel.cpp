#include "ui/run_panel.h"

#include "run/run_session.h"
#include "run/table_facts.h"
#include "ui/caption_label.h"
#include "ui/result_feed.h"
#include "ui/result_grid_commands.h"
#include "ui/result_model.h"
#include "ui/run_status.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

namespace ui {

RunPanel::RunPanel(const QFont& grid_font, QWidget* window)
    : QObject(window)
    // Made without a parent: they become the window's as it lays them out, in the order of its focus chain.
    , result_grid_(new QTableView)
    , filter_note_(new QLabel)
    , progress_bar_(new QProgressBar)
    , caption_(new CaptionLabel)
    , cancel_button_(new QPushButton(tr("Cancelar")))
    , session_(new run::RunSession(this))
{
    result_grid_->setObjectName(QStringLiteral("result_grid"));
    filter_note_->setObjectName(QStringLiteral("result_filter_note"));
    progress_bar_->setObjectName(QStringLiteral("progress_bar"));
    caption_->setObjectName(QStringLiteral("run_status_label"));
    cancel_button_->setObjectName(QStringLiteral("cancel_button"));

    // The result grid can receive hundreds of thousands of lines: a model of its own takes them in batches.
    auto* model = new ResultModel(result_grid_);
    result_grid_->setModel(model);
    result_grid_->setFont(grid_font);
    result_grid_->setSelectionMode(QAbstractItemView::NoSelection);
    result_grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    result_grid_->verticalHeader()->hide();
    result_grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The fitted columns are sized by the feed from the widest text so far, never re-measured from every row,
    // and by the user, who can drag them.
    result_grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    result_grid_->horizontalHeader()->setSectionResizeMode(result_column::message_text, QHeaderView::Stretch);
    result_grid_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    result_grid_->setMinimumHeight(0);

    progress_bar_->setRange(0, 100);
    progress_bar_->setValue(0);
    // The bar and the caption share the footer by a fixed ratio, whatever the caption says.
    progress_bar_->setSizePolicy(QSizePolicy::Ignored, progress_bar_->sizePolicy().verticalPolicy());

    status_ = new RunStatus(caption_, session_->tally(), this);
    feed_ = new ResultFeed(result_grid_, model, progress_bar_, this);
    connect(feed_, &ResultFeed::shown, status_, &RunStatus::refresh);
    commands_ = new ResultGridCommands(result_grid_, model, filter_note_, this);

    connect(session_, &run::RunSession::row, this, &RunPanel::add_row);
    connect(session_, &run::RunSession::progress, this, &RunPanel::set_progress);
    connect(session_, &run::RunSession::statement_progress, status_, &RunStatus::take_stage_report);
    connect(session_, &run::RunSession::lock_wait_changed, status_, &RunStatus::take_lock_wait);
    connect(session_, &run::RunSession::lock_watch_failed, status_, &RunStatus::take_lock_watch_failure);
}

void RunPanel::start(const QString& database, const QString& function_name, const QString& option,
    const QStringList& tables, const tasks::ConnectionSettings& settings,
    const std::optional<QList<qint64>>& each_bytes)
{
    feed_->reset();
    session_->start(database, function_name, option, tables, settings);
    // The caption reads the tally the session has just started.
    status_->run_started(function_name.toUpper(), option);
    if (each_bytes)
        status_->set_table_bytes(*each_bytes);
    commands_->set_run_going(true);
}

void RunPanel::cancel()
{
    status_->cancel_requested();
    // A run that has sent nothing yet ends here, at once.
    session_->cancel();
}

void RunPanel::show_end(const run::RunSummary& summary)
{
    flush();
    status_->run_ended(summary);
    if (summary.freed_bytes)
        status_->add_to_end(run::facts::freed_text(*summary.freed_bytes));
    commands_->set_run_going(false);
}

void RunPanel::add_row(const QString& tabela, const QString& operacao, const QString& tipo_msg,
    const QString& texto_msg)
{
    feed_->add_row(tabela, operacao, tipo_msg, texto_msg);
}

void RunPanel::set_progress(int value)
{
    feed_->set_progress(value);
}

void RunPanel::flush()
{
    feed_->flush();
}

void RunPanel::database_listing_started()
{
    status_->database_listing_started();
}

void RunPanel::database_listing_ended(bool found_any)
{
    status_->database_listing_ended(found_any);
}

void RunPanel::database_listing_failed()
{
    status_->database_listing_failed();
}

void RunPanel::abandon()
{
    session_->abandon();
}

} // namespace ui

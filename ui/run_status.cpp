#include "ui/run_status.h"

#include "run/function_catalogue.h"
#include "run/number_format.h"
#include "ui/caption_label.h"
#include "run/table_facts.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace ui {

namespace caption {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("ui::caption", text);
}

QString tables_of(qsizetype count)
{
    return run::number(count) + (count == 1 ? tr(" tabela") : tr(" tabelas"));
}

// Texts are joined, never filled in with arg(): a table name may hold "%1".
QString counts(const RunTally& tally)
{
    return run::number(tally.count(TableOutcome::ok)) + tr(" OK, ")
        + run::number(tally.count(TableOutcome::warning)) + tr(" com aviso, ")
        + run::number(tally.count(TableOutcome::error)) + tr(" com erro")
        + (tally.count(TableOutcome::unsupported) > 0
                ? QStringLiteral(", ") + run::number(tally.count(TableOutcome::unsupported)) + tr(" sem suporte")
                : QString());
}

QString done_of_total(const RunTally& tally)
{
    return run::number(tally.done()) + tr(" de ") + tables_of(tally.total());
}

} // namespace

QString clock(qint64 ms)
{
    return run::clock(ms);
}

QString end_duration(qint64 ms)
{
    // "0,0 s" would read as if nothing ran.
    if (ms < 100)
        return tr("< 0,1 s");
    if (ms < 10'000) {
        const qint64 tenths = ms / 100;
        return QString::number(tenths / 10) + u',' + QString::number(tenths % 10) + tr(" s");
    }
    if (ms < 60'000)
        return QString::number(ms / 1000) + tr(" s");
    return clock(ms);
}

QString connecting()
{
    return tr("Conectando ao servidor…");
}

QString no_databases()
{
    return tr("Nenhum banco de dados belvorant encontrado.");
}

QString running(const QString& verb, const RunTally& tally, qint64 ms)
{
    const qsizetype in_hand = std::min(tally.done() + 1, tally.total());
    return verb + u' ' + tally.table_in_hand() + QStringLiteral(" — ") + run::number(in_hand)
        + tr(" de ") + run::number(tally.total()) + QStringLiteral(" — ") + clock(ms);
}

QString cancelling(const RunTally& tally)
{
    return cancelling_prefix() + tally.table_in_hand() + u'…';
}

QString cancelling_uncut(const RunTally& tally, const QString& function_name)
{
    return cancelling_prefix() + tally.table_in_hand() + QStringLiteral(" (") + function_name
        + tr(" não é interrompido)");
}

QString cancelling_prefix()
{
    return tr("Cancelando: aguardando o fim de ");
}

QString failed_prefix()
{
    return tr("Falhou em ");
}

QString stage(const QString& stage_name, int stage, int max_stage, int percent)
{
    return QStringLiteral(" — ") + stage_name + tr(", etapa ") + QString::number(stage)
        + tr(" de ") + QString::number(max_stage) + QStringLiteral(", ") + QString::number(percent)
        + u'%';
}

QString complete(const RunTally& tally, qint64 ms)
{
    return tr("Concluído em ") + end_duration(ms) + QStringLiteral(": ") + tables_of(tally.total())
        + QStringLiteral(" — ") + counts(tally);
}

QString cancelled(const RunTally& tally, qint64 ms)
{
    return tr("Cancelado após ") + done_of_total(tally) + QStringLiteral(" (") + clock(ms)
        + QStringLiteral("): ") + counts(tally);
}

QString failed(const RunTally& tally, qint64 ms)
{
    return failed_prefix() + tally.table_in_hand() + tr(" após ") + done_of_total(tally)
        + QStringLiteral(" (") + clock(ms) + QStringLiteral("): ") + counts(tally);
}

} // namespace caption

RunStatus::RunStatus(CaptionLabel* label, const RunTally& tally, QObject* parent)
    : QObject(parent)
    , label_(label)
    , clock_(new QTimer(this))
    , tally_(tally)
{
    // A coarse timer may fire a little early and show the same second twice.
    clock_->setTimerType(Qt::PreciseTimer);
    clock_->setSingleShot(true);
    connect(clock_, &QTimer::timeout, this, [this] {
        refresh();
        if (state_ == State::running)
            schedule_tick();
    });
}

void RunStatus::database_listing_started()
{
    label_->set_caption(caption::connecting());
}

void RunStatus::database_listing_ended(bool found_any)
{
    label_->set_caption(found_any ? QString() : caption::no_databases());
}

void RunStatus::database_listing_failed()
{
    label_->set_caption({});
}

void RunStatus::run_started(const QString& function_name, const QString& option)
{
    time_left_.set_table_bytes({});
    end_ = {};
    stage_ = {};
    lock_wait_table_ = -1;
    lock_watch_note_.clear();
    verb_ = run::verb_of(function_name);
    function_name_ = function_name;
    option_ = option;
    summary_ = {};
    state_ = State::running;
    elapsed_.start();
    refresh();
    schedule_tick();
}

void RunStatus::cancel_requested()
{
    if (state_ != State::running)
        return;
    state_ = State::cancelling;
    clock_->stop();
    refresh();
}

void RunStatus::run_ended(const run::RunSummary& summary)
{
    if (state_ == State::idle)
        return;
    summary_ = summary;
    const qint64 ms = summary.duration_ms;
    switch (summary.end) {
    case run::RunEnd::complete:
        end_with(caption::complete(tally_, ms));
        break;
    case run::RunEnd::cancelled:
        end_with(caption::cancelled(tally_, ms));
        break;
    case run::RunEnd::failed:
        end_with(caption::failed(tally_, ms), caption::failed_prefix().size(), tally_.table_in_hand().size());
        break;
    }
}

void RunStatus::take_stage_report(int stage, int max_stage, int percent, const QString& stage_name)
{
    // Reports arrive after the previous table's progress value, so the tally already has this table in hand.
    // Small tables can send a few each; putting every one on show at once would repaint the footer per report.
    if (state_ == State::idle)
        return;
    stage_ = {tally_.done(), caption::stage(stage_name, stage, max_stage, percent)};
    // After a cancel the clock stands still, and the report is all that tells how long the wait still is.
    if (state_ == State::cancelling)
        refresh();
}

void RunStatus::take_lock_wait(bool waiting, int table_index)
{
    if (state_ == State::idle || table_index < tally_.done())
        return;
    if (waiting)
        lock_wait_table_ = table_index;
    else if (lock_wait_table_ == table_index)
        lock_wait_table_ = -1;
    refresh();
}

void RunStatus::take_lock_watch_failure(const QString& message)
{
    if (state_ == State::idle || !lock_watch_note_.isEmpty())
        return;
    lock_watch_note_ = tr(" — bloqueios não observados: ") + message;
    refresh();
}

void RunStatus::set_table_bytes(const QList<qint64>& bytes)
{
    time_left_.set_table_bytes(bytes);
}

QString RunStatus::time_left() const
{
    return time_left_.text(tally_.total(), tally_.done(), elapsed_.elapsed());
}

void RunStatus::add_to_end(const QString& text)
{
    if (state_ != State::idle || end_.text.isEmpty() || text.isEmpty())
        return;
    end_.text += text;
    label_->set_caption(end_.text, end_.name_at, end_.name_size);
}

QString RunStatus::stage_of_table_in_hand() const
{
    if (lock_wait_table_ >= 0 && lock_wait_table_ == tally_.done())
        return tr(" — aguardando bloqueio da tabela") + lock_watch_note_;
    return (stage_.table == tally_.done() ? stage_.text : QString()) + lock_watch_note_;
}

// The table's name is what gives way when the caption is too long for its place.
void RunStatus::refresh()
{
    const qsizetype name_size = tally_.table_in_hand().size();
    if (state_ == State::running)
        label_->set_caption(
            caption::running(verb_, tally_, elapsed_.elapsed()) + time_left() + stage_of_table_in_hand(),
            verb_.size() + 1, name_size);
    else if (state_ == State::cancelling)
        label_->set_caption(cancelling_text() + stage_of_table_in_hand(), caption::cancelling_prefix().size(),
            name_size);
}

// A CHECK is killed on "Cancelar" (by the worker, once it has run a second); anything else may be rebuilding the
// table, is let end, and the wait can be long: the caption says why.
QString RunStatus::cancelling_text() const
{
    return function_name_ == u"CHECK" ? caption::cancelling(tally_) : caption::cancelling_uncut(tally_, function_name_);
}

// The next tick comes as the clock turns to its next second, wherever the run started within one.
void RunStatus::schedule_tick()
{
    clock_->start(static_cast<int>(1000 - elapsed_.elapsed() % 1000));
}

void RunStatus::end_with(const QString& text, qsizetype name_at, qsizetype name_size)
{
    clock_->stop();
    state_ = State::idle;
    end_ = {text, name_at, name_size};
    label_->set_caption(text, name_at, name_size);
}

} // namespace ui

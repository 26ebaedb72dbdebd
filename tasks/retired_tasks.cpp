/*
 * Keeps each given-up thread in one hash, beside the function that tells whether the process must
 * still wait for it. retire() puts a running thread in, its finished signal takes it out through
 * bury(), and wait_for_retired() turns the event loop so that these signals and the deletions they
 * schedule are handled. leave() ends the process on the result.
 */
#include "tasks/retired_tasks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>

#include <cstdio>
#include <cstdlib>

namespace tasks {

namespace {

// Touched only on the thread that owns the tasks.
QHash<QThread*, std::function<bool()>>& retired()
{
    static QHash<QThread*, std::function<bool()>> tasks;
    return tasks;
}

// remove() succeeds once per task, so the signal and the check in retire() may both get here and
// the deletion is still scheduled once.
void bury(QThread* task)
{
    if (retired().remove(task))
        task->deleteLater();
}

} // namespace

void retire(std::unique_ptr<QThread> owned, std::function<bool()> holds_process)
{
    QThread* task = owned.release();
    QObject::disconnect(task, nullptr, nullptr, nullptr);
    if (!task->isRunning()) {
        // Never started, or already ended: nothing is left to wait for.
        task->wait();
        delete task;
        return;
    }
    retired().insert(task, std::move(holds_process));
    // With the task as context, the lambda runs on the task's owning thread, where the hash is
    // used.
    QObject::connect(task, &QThread::finished, task, [task] { bury(task); });
    // It may have ended between the question and the connection.
    if (task->isFinished())
        bury(task);
}

int retired_count()
{
    return static_cast<int>(retired().size());
}

bool wait_for_retired(std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline = limit == std::chrono::milliseconds::max() ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                                             : QDeadlineTimer(limit);
    for (;;) {
        // processEvents() leaves deferred deletions alone, so they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        bool holding = false;
        for (auto it = retired().cbegin(); it != retired().cend() && !holding; ++it)
            holding = it.value()();
        if (!holding || deadline.hasExpired())
            break;
        QThread::msleep(5);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return retired().isEmpty();
}

int leave(int code, Teardown teardown)
{
#if defined(__SANITIZE_ADDRESS__)
    teardown = Teardown::full;
#endif
    if (wait_for_retired() && teardown == Teardown::full)
        return code;
    // _Exit() may leave stdio buffers unwritten.
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace tasks

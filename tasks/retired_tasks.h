// Tasks that nobody waits for any more: a listing whose answer is no longer wanted, a run given up before its
// first statement. Their reports reach nobody, each goes when its thread ends, and the window never waits for
// them; only the process, at its end, waits for those that still have something on the server.
#pragma once

#include <QThread>

#include <chrono>
#include <functional>
#include <memory>

namespace tasks {

// Takes the task over on the thread that owns it (the GUI thread): disconnects every receiver of its signals,
// and deletes it once its thread has ended. `holds_process` tells whether the process must still let it end.
void retire(std::unique_ptr<QThread> task, std::function<bool()> holds_process);

// Abandons the task (its abandon() cuts what it waits for) and retires it; leaves the slot empty.
template <class Task>
void retire(std::unique_ptr<Task>& task)
{
    if (!task)
        return;
    task->abandon();
    Task* held = task.get();
    retire(std::unique_ptr<QThread>(task.release()), [held] { return held->holds_process(); });
}

// How many retired tasks are still there.
int retired_count();

// Turns the event loop until no retired task that holds the process is left, or `limit` has passed. Returns
// whether no retired task at all is left: one that never got as far as an open connection (a name lookup or a
// connect that nothing can cut) has sent nothing, and the process may end without it.
bool wait_for_retired(std::chrono::milliseconds limit = std::chrono::milliseconds::max());

// How the process ends once no task is left: through the usual teardown, or at once, everything written out
// (nothing left to tear down that the system does not; a build with the sanitizers still goes the long way, so
// that their checks at the end run).
enum class Teardown { full, skipped };

// The end of the process: waits for the retired tasks that hold it, then returns `code` when no task is left and
// the teardown is full, or else ends the process at once with `code` (a thread still inside the client library
// must not meet the library's teardown).
int leave(int code, Teardown teardown = Teardown::full);

} // namespace tasks

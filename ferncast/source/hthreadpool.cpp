/*
 * Runs submitted tasks on worker threads that are created on demand and removed when idle. Submit
 * works under the pool's recursive lock and gives a task to the first idle worker (marking it
 * handed and setting its wake event), to a newly started worker, or to the first-in-first-out
 * queue. Each worker's Run loop takes its handed task or the head of the queue and runs it outside
 * the lock. With nothing to do, a worker waits on its event for its idle limit and removes itself
 * from the worker list if the queue is empty and the pool holds more than the minimum. Close
 * refuses further submits, drops the queue, sets the minimum to zero and polls until no worker is
 * left.
 */
#include "hthreadpool.h"

#include "hlog.h"
#include "htickcount.h"

#include <chrono>
#include <new>
#include <thread>

namespace {

void SleepMs(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace

HThreadReal::HThreadReal(HThreadPool* pool, std::uint64_t number, int idle_limit_seconds)
    : mi_number(number), mp_pool(pool), mi_idle_limit(idle_limit_seconds)
{
}

void HThreadReal::Run()
{
    HThreadPool& pool = *mp_pool;
    for (;;) {
        HThreadBase* task = nullptr;
        int idle_wait_ms = 0;
        {
            // State changes happen under the pool lock, which Submit also holds when it looks for
            // an idle worker and marks it handed.
            HRecursiveLockGuard guard(pool.m_lock);
            // A handed task comes first: Submit reserved this worker for it, so the worker must
            // not take a queued task in its place.
            if (mi_state == kHanded) {
                task = mp_task;
                mp_task = nullptr;
                mi_state = kRunning;
            } else if (!pool.m_queue.empty()) {
                task = pool.m_queue.front();
                pool.m_queue.pop_front();
                mi_state = kRunning;
            } else {
                mi_state = kIdle;
                // The product is formed in long long so a large limit times the unit cannot
                // overflow int; e.g. limit 229 with the default unit 1000 gives 229000 ms, and
                // anything past 0x7FFFFFFF is clipped to that value.
                const long long wait_ms = static_cast<long long>(mi_idle_limit) * pool.mi_idle_unit_ms;
                idle_wait_ms = wait_ms < 0x7FFFFFFF ? static_cast<int>(wait_ms) : 0x7FFFFFFF;
            }
        }

        if (task == nullptr) {
            // The wait ends on timeout or when Submit or Close sets the event, so the state is
            // checked again under the lock.
            m_wake.Wait(idle_wait_ms);
            HRecursiveLockGuard guard(pool.m_lock);
            // Submit handed a task while this worker waited; the next pass takes it from mp_task.
            if (mi_state == kHanded) {
                continue;
            }
            // The worker leaves only while the queue is empty and the pool holds more workers than
            // the minimum. Close sets the minimum to 0, so each idle worker it wakes leaves.
            if (pool.m_queue.empty() && static_cast<int>(pool.m_workers.size()) > pool.mi_min_workers) {
                mi_state = kLeaving;
                // The running thread keeps its own reference to this object until Run returns.
                for (auto it = pool.m_workers.begin(); it != pool.m_workers.end(); ++it) {
                    if (it->Get() == this) {
                        pool.m_workers.erase(it);
                        break;
                    }
                }
                return;  // nothing of the pool is touched after the guard lets go
            }
            // Otherwise the worker stays: either queued work arrived, which the next pass takes,
            // or the worker is within the minimum and waits again.
            continue;
        }

        // The tick is stamped before Run, so a task can read TimeStarted from inside its own Run.
        task->mi_time_started = HGetTickCount64();
        try {
            task->Run();
            // tasks_run counts only runs that return; a throwing run is counted in run_failures
            // instead, and in both cases the task is deleted below.
            pool.mi_tasks_run.fetch_add(1);
        } catch (...) {
            pool.mi_run_failures.fetch_add(1);
            HLOG(1) << u"ERROR: Thread run throw exception";
        }
        // Submit sets this flag on every task it accepts, so the worker deletes each one after its
        // run, whether or not the run threw.
        if (task->mb_owned_by_pool) {
            delete task;
        }
    }
}

HThreadPool::~HThreadPool() { Close(); }

int HThreadPool::SetMaxWorkers(int count)
{
    if (count < 1) {
        return -1;
    }
    HRecursiveLockGuard guard(m_lock);
    mi_max_workers = count;
    return 0;
}

int HThreadPool::SetMinWorkers(int count)
{
    if (count < 0) {
        return -1;
    }
    HRecursiveLockGuard guard(m_lock);
    mi_min_workers = count;
    return 0;
}

int HThreadPool::SetIdleLimit(int seconds)
{
    if (seconds <= 0) {
        return -1;
    }
    HRecursiveLockGuard guard(m_lock);
    mi_idle_limit = seconds;
    return 0;
}

void HThreadPool::SetStackSize(std::size_t bytes)
{
    HRecursiveLockGuard guard(m_lock);
    mi_stack_size = bytes;
}

void HThreadPool::SetIdleTimeUnit(int milliseconds)
{
    HRecursiveLockGuard guard(m_lock);
    // The unit is read at every idle wait, so it also applies to existing workers from their next
    // wait on. Values below 1 become 1.
    mi_idle_unit_ms = milliseconds > 0 ? milliseconds : 1;
}

void HThreadPool::SetClosePollSteps(int busy_step_ms, int idle_step_ms)
{
    HRecursiveLockGuard guard(m_lock);
    mi_close_busy_step_ms = busy_step_ms > 0 ? busy_step_ms : 1;
    mi_close_idle_step_ms = idle_step_ms > 0 ? idle_step_ms : 1;
}

int HThreadPool::Submit(HThreadBase* task)
{
    if (task == nullptr) {
        return kNoTask;
    }
    HRecursiveLockGuard guard(m_lock);
    if (mb_closing) {
        return kClosing;
    }

    // Only the first idle worker found is used.
    HIEUtil::Handle<HThreadReal> idle;
    for (const auto& worker : m_workers) {
        if (worker->mi_state == HThreadReal::kIdle) {
            idle = worker;
            break;
        }
    }
    HIEUtil::Handle<HThreadReal> fresh;
    if (idle) {
        // Marking the worker handed at once reserves it: a later Submit skips it, and its Run
        // loop, on waking, takes mp_task instead of leaving.
        idle->mi_state = HThreadReal::kHanded;
    } else if (static_cast<int>(m_workers.size()) < mi_max_workers) {
        // The counter advances before the worker exists, so workers_created also counts workers
        // whose allocation, event or start fails.
        const std::uint64_t number = mi_workers_created.fetch_add(1) + 1;
        // Spread: with 200 s the limits fall on 200 to 229 s.
        const int spread = static_cast<int>(number % static_cast<std::uint64_t>(10 + mi_idle_limit / 10));
        try {
            // The worker keeps this limit for its whole life; later SetIdleLimit calls do not
            // change it.
            fresh = new HThreadReal(this, number, mi_idle_limit + spread);
        } catch (const std::bad_alloc&) {
            return kWorkerCreateFailed;
        }
        // On failure the new handle is dropped and nothing has been stamped on the task yet, so
        // the task stays with the caller.
        if (fresh->m_wake.Create() != 0) {
            return kWorkerCreateFailed;
        }
    }

    // The task is stamped before the hand-off, so a worker that starts at once already sees these
    // values. If Start then fails, ownership goes back to the caller but the sequence number stays
    // used.
    task->mb_owned_by_pool = true;
    task->mi_time_queued = HGetTickCount64();
    task->mi_sequence = mi_tasks_submitted.fetch_add(1) + 1;

    if (idle) {
        idle->mp_task = task;
        idle->m_wake.Set();
    } else if (fresh) {
        fresh->mi_state = HThreadReal::kHanded;
        fresh->mp_task = task;
        try {
            // Submit still holds the lock, so the new thread blocks on its first lock until the
            // push_back below. The worker is therefore in the list before it can run a task or
            // leave.
            fresh->Start(mi_stack_size);
        } catch (const HIEUtil::Exception&) {
            mi_start_failures.fetch_add(1);
            HLOG(1) << u"ERROR: Thread start throw exception";
            task->mb_owned_by_pool = false;
            return kWorkerStartFailed;
        }
        m_workers.push_back(fresh);
    } else {
        // Every worker is busy and the maximum is reached, so the task waits in first-in-first-out
        // order for the next worker that finishes.
        m_queue.push_back(task);
        mi_tasks_queued.fetch_add(1);
    }
    return 0;
}

void HThreadPool::Close()
{
    int busy_step_ms = 0;
    int idle_step_ms = 0;
    {
        HRecursiveLockGuard guard(m_lock);
        // The flag is set under the same lock hold that clears the queue, so no Submit can add a
        // task after the queue is dropped.
        mb_closing = true;
        for (HThreadBase* task : m_queue) {
            if (task->mb_owned_by_pool) {
                delete task;
            }
        }
        m_queue.clear();
        // With the minimum at 0, every idle worker leaves at its next wake-up.
        mi_min_workers = 0;
        // The steps are copied so the polls below run without the lock, which workers need in
        // order to finish and leave.
        busy_step_ms = mi_close_busy_step_ms;
        idle_step_ms = mi_close_idle_step_ms;
    }
    // This first loop waits for running and handed tasks to end; those workers then go idle.
    while (CountWorkers(HThreadReal::kRunning) + CountWorkers(HThreadReal::kHanded) > 0) {
        SleepMs(busy_step_ms);
    }
    {
        HRecursiveLockGuard guard(m_lock);
        for (const auto& worker : m_workers) {
            if (worker->mi_state == HThreadReal::kIdle) {
                // This wakes idle workers at once instead of waiting out their idle limits.
                worker->m_wake.Set();
            }
        }
    }
    // Each woken worker removes itself from m_workers, and this loop waits until all of them are
    // gone.
    while (WorkerCount() > 0) {
        SleepMs(idle_step_ms);
    }
}

HThreadPool::Stats HThreadPool::GetStats() const
{
    // Each counter is read atomically on its own, without the lock, so the fields may come from
    // slightly different moments.
    Stats stats;
    stats.tasks_submitted = mi_tasks_submitted.load();
    stats.workers_created = mi_workers_created.load();
    stats.tasks_queued = mi_tasks_queued.load();
    stats.tasks_run = mi_tasks_run.load();
    stats.run_failures = mi_run_failures.load();
    stats.start_failures = mi_start_failures.load();
    return stats;
}

bool HThreadPool::IsClosing()
{
    HRecursiveLockGuard guard(m_lock);
    return mb_closing;
}

int HThreadPool::WorkerCount()
{
    HRecursiveLockGuard guard(m_lock);
    return static_cast<int>(m_workers.size());
}

int HThreadPool::IdleWorkerCount() { return CountWorkers(HThreadReal::kIdle); }

int HThreadPool::QueuedCount()
{
    HRecursiveLockGuard guard(m_lock);
    return static_cast<int>(m_queue.size());
}

int HThreadPool::CountWorkers(int state)
{
    // The lock is recursive, so code that already holds m_lock may call this too.
    HRecursiveLockGuard guard(m_lock);
    int count = 0;
    for (const auto& worker : m_workers) {
        if (worker->mi_state == state) {
            ++count;
        }
    }
    return count;
}

// HThreadPool: a pool of worker threads (HThreadReal) that run tasks (HThreadBase) in the
// order submitted. Workers are created on demand up to a maximum; past the minimum, a worker
// that stays idle for its idle limit leaves. The limits of successive workers are spread over
// a range (200 to 229 seconds by default) so that idle workers do not all leave at once.
#pragma once

#include "hevent.h"
#include "hiethread.h"
#include "hrecursivelock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>

class HThreadPool;

// A unit of work. Submitting it hands it to the pool, which deletes it after Run (also when Run
// throws); a refused submit leaves it with the caller.
class HThreadBase {
public:
    HThreadBase() = default;
    virtual ~HThreadBase() = default;
    HThreadBase(const HThreadBase&) = delete;
    HThreadBase& operator=(const HThreadBase&) = delete;

    virtual void Run() = 0;

    std::uint64_t SequenceNumber() const { return mi_sequence; }
    // Tick counts (HGetTickCount64) of the submit and of the start of Run.
    std::uint64_t TimeQueued() const { return mi_time_queued; }
    std::uint64_t TimeStarted() const { return mi_time_started; }
    bool IsOwnedByPool() const { return mb_owned_by_pool; }

private:
    friend class HThreadPool;
    friend class HThreadReal;

    std::uint64_t mi_sequence = 0;
    std::uint64_t mi_time_queued = 0;
    std::uint64_t mi_time_started = 0;
    bool mb_owned_by_pool = false;
};

// One worker of a pool. Its fields are changed under the pool's lock.
class HThreadReal : public HIEUtil::Thread {
public:
    enum State { kIdle = 1, kRunning = 2, kLeaving = 3, kHanded = 4 };

    HThreadReal(HThreadPool* pool, std::uint64_t number, int idle_limit_seconds);

    void Run() override;

    std::uint64_t Number() const { return mi_number; }
    int IdleLimitSeconds() const { return mi_idle_limit; }

private:
    friend class HThreadPool;

    int mi_state = kIdle;
    std::uint64_t mi_number;
    HThreadPool* mp_pool;
    HThreadBase* mp_task = nullptr;  // handed over, not yet running
    int mi_idle_limit;               // seconds
    HEvent m_wake;
};

class HThreadPool {
public:
    enum : int {
        kNoTask = -123,
        kClosing = -168,
        kWorkerCreateFailed = -129,
        kWorkerStartFailed = -131,
    };

    struct Stats {
        std::uint64_t tasks_submitted = 0;
        std::uint64_t workers_created = 0;
        std::uint64_t tasks_queued = 0;  // submits that found no worker free
        std::uint64_t tasks_run = 0;
        std::uint64_t run_failures = 0;  // tasks whose Run threw
        std::uint64_t start_failures = 0;
    };

    HThreadPool() = default;
    // Closes the pool (see Close) if that was not done.
    ~HThreadPool();
    HThreadPool(const HThreadPool&) = delete;
    HThreadPool& operator=(const HThreadPool&) = delete;

    // Maximum workers (default 500): 0, or -1 below 1. Existing workers are not stopped.
    int SetMaxWorkers(int count);
    // Workers kept when idle (default 3): 0, or -1 below 0.
    int SetMinWorkers(int count);
    // Idle limit in seconds for workers created from now on (default 200): 0, or -1 unless
    // above 0 (the old value stays).
    int SetIdleLimit(int seconds);
    // Stack size of new workers in bytes, 0 = the system's default.
    void SetStackSize(std::size_t bytes);
    // The length of one idle-limit "second" in milliseconds (default 1000). Lets tests and
    // tools run the idle logic quickly.
    void SetIdleTimeUnit(int milliseconds);
    // The two polling steps of Close in milliseconds (defaults 2000 and 1000).
    void SetClosePollSteps(int busy_step_ms, int idle_step_ms);

    // Hands `task` to an idle worker, to a new worker, or to the queue. Returns 0 (the pool
    // owns the task), or, leaving the task with the caller: -123 for a null task, -168 once
    // Close has begun, -129 when a worker cannot be created, -131 when its thread cannot start.
    int Submit(HThreadBase* task);

    // Refuses new tasks, deletes the queued ones, waits until no worker runs a task (polling)
    // and then until every worker has left. Tasks running when Close begins finish first.
    // Never call it (nor destroy the pool) from one of the pool's own tasks: it would wait for
    // itself.
    void Close();

    Stats GetStats() const;
    // True once Close has begun.
    bool IsClosing();
    int WorkerCount();
    int IdleWorkerCount();
    int QueuedCount();

private:
    friend class HThreadReal;

    int CountWorkers(int state);

    HRecursiveLock m_lock;  // guards everything below and the workers' fields
    bool mb_closing = false;
    std::size_t mi_stack_size = 0;
    std::deque<HThreadBase*> m_queue;
    std::list<HIEUtil::Handle<HThreadReal>> m_workers;
    int mi_max_workers = 500;
    int mi_min_workers = 3;
    int mi_idle_limit = 200;
    int mi_idle_unit_ms = 1000;
    int mi_close_busy_step_ms = 2000;
    int mi_close_idle_step_ms = 1000;

    std::atomic<std::uint64_t> mi_tasks_submitted{0};
    std::atomic<std::uint64_t> mi_workers_created{0};
    std::atomic<std::uint64_t> mi_tasks_queued{0};
    std::atomic<std::uint64_t> mi_tasks_run{0};
    std::atomic<std::uint64_t> mi_run_failures{0};
    std::atomic<std::uint64_t> mi_start_failures{0};
};

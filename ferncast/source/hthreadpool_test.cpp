/*
 * Tests HThreadPool with tasks that record into a shared Journal. Each Task appends its id to the
 * run order and counts its start and finish. A Task can also block on a Gate until the test opens
 * it, and it can throw after finishing. Its destructor counts deletions, which shows when the pool
 * has freed it. The fixture shrinks the idle time unit to 10 ms and Close's poll steps to 5 ms, so
 * idle and close behaviour completes well within a second, and WaitUntil turns the asynchronous
 * effects into bounded waits.
 */
#include <algorithm>
#include "hthreadpool.h"

#include "hthread_testutil.h"
#include "htickcount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using hthread_test::Gate;
using hthread_test::kQuietPeriod;
using hthread_test::WaitUntil;

namespace {

// What the tasks of one test report: who ran, in which order, and who was deleted.
struct Journal {
    std::mutex mutex;
    std::vector<int> run_order;
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<int> destroyed{0};

    // The vector is copied under the mutex because workers may still be appending to it.
    std::vector<int> Order()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return run_order;
    }
};

class Task : public HThreadBase {
public:
    Task(Journal& journal, int id, Gate* gate = nullptr, bool throws = false)
        : m_journal(journal), mi_id(id), mp_gate(gate), mb_throws(throws)
    {
    }
    // Tests use this count to learn when the pool is done with a task, since the pool deletes each
    // task it owns after its run.
    ~Task() override { ++m_journal.destroyed; }

    void Run() override
    {
        {
            std::lock_guard<std::mutex> lock(m_journal.mutex);
            m_journal.run_order.push_back(mi_id);
        }
        ++m_journal.started;
        if (mp_gate) {
            // Keeps the worker in Run (state running) until the test opens the gate. If the gate
            // never opens, the expectation fails after the guard time instead of hanging.
            EXPECT_TRUE(mp_gate->Pass()) << "task " << mi_id << " was never released";
        }
        ++m_journal.finished;
        // The task throws only after counting itself as finished, so finished includes it while
        // the pool counts it as a run failure.
        if (mb_throws) {
            throw std::runtime_error("task failure");
        }
    }

private:
    Journal& m_journal;
    int mi_id;
    Gate* mp_gate;
    bool mb_throws;
};

// A pool whose idle limits and close steps are counted in a few milliseconds.
class PoolFixture : public ::testing::Test {
protected:
    PoolFixture()
    {
        // Idle limits become tens of milliseconds: the default limit 200 gives waits of 2000 to
        // 2290 ms, and a limit of 2 gives 20 to 110 ms.
        m_pool.SetIdleTimeUnit(10);
        m_pool.SetClosePollSteps(5, 5);
    }

    Journal m_journal;
    HThreadPool m_pool;  // destroyed (and closed) before the journal
};

TEST_F(PoolFixture, SubmitRefusesANullTask)
{
    // -123 is kNoTask, returned before the lock or any counter is touched.
    EXPECT_EQ(m_pool.Submit(nullptr), -123);
    EXPECT_EQ(m_pool.GetStats().tasks_submitted, 0u);
}

TEST_F(PoolFixture, TasksAtTheMaximumQueueAndRunInOrderWhenAWorkerFrees)
{
    ASSERT_EQ(m_pool.SetMaxWorkers(2), 0);
    Gate first_gate;
    Gate second_gate;
    ASSERT_EQ(m_pool.Submit(new Task(m_journal, 1, &first_gate)), 0);
    ASSERT_EQ(m_pool.Submit(new Task(m_journal, 2, &second_gate)), 0);
    // Both workers are now blocked in gated tasks, so the next submits find no idle worker and the
    // maximum of 2 already reached.
    ASSERT_TRUE(WaitUntil([&] { return m_journal.started == 2; }));

    for (int id = 3; id <= 6; ++id) {
        ASSERT_EQ(m_pool.Submit(new Task(m_journal, id)), 0);
    }
    EXPECT_EQ(m_pool.WorkerCount(), 2);
    // Tasks 3 to 6 wait in the queue, and the quiet period below shows that no worker took one.
    EXPECT_EQ(m_pool.QueuedCount(), 4);
    std::this_thread::sleep_for(kQuietPeriod);
    EXPECT_EQ(m_journal.started, 2) << "a queued task ran while every worker was busy";

    first_gate.Open();
    // Only the first gate is open, so its worker finishes task 1 and then drains tasks 3 to 6 from
    // the queue while task 2 stays blocked. That makes 5 tasks finished and 5 deleted.
    ASSERT_TRUE(WaitUntil([&] { return m_journal.finished == 5; }));
    // Tasks 1 and 2 start together on the two workers, in either order; the queued ones
    // follow strictly first in, first out.
    std::vector<int> order = m_journal.Order();
    ASSERT_EQ(order.size(), 6u);
    // Only the first two entries are sorted, because the two workers may record tasks 1 and 2 in
    // either order.
    std::sort(order.begin(), order.begin() + 2);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(m_journal.destroyed, 5);

    second_gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return m_journal.destroyed == 6; }));
    const HThreadPool::Stats stats = m_pool.GetStats();
    EXPECT_EQ(stats.tasks_submitted, 6u);
    // tasks_queued counts the four submits that went to the queue, not tasks still waiting.
    EXPECT_EQ(stats.tasks_queued, 4u);
    EXPECT_EQ(stats.workers_created, 2u);
    EXPECT_EQ(stats.tasks_run, 6u);
}

TEST_F(PoolFixture, IdleWorkerIsReusedBeforeANewOneIsMade)
{
    ASSERT_EQ(m_pool.Submit(new Task(m_journal, 1)), 0);
    // After task 1 the single worker is idle. Its limit of 200 units plus a spread of 1 means
    // about 2 s of waiting, so it is still there for task 2.
    ASSERT_TRUE(WaitUntil([&] { return m_pool.IdleWorkerCount() == 1; }));
    auto* task = new Task(m_journal, 2);
    ASSERT_EQ(m_pool.Submit(task), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_journal.destroyed == 2; }));
    // The second submit took the idle worker, so no second worker was created.
    EXPECT_EQ(m_pool.GetStats().workers_created, 1u);
}

TEST_F(PoolFixture, TasksAreStampedWithSequenceAndTimes)
{
    struct Probe : HThreadBase {
        std::atomic<bool>* seen;
        std::uint64_t* queued;
        std::uint64_t* started;
        std::uint64_t* sequence;
        void Run() override
        {
            *queued = TimeQueued();
            *started = TimeStarted();
            *sequence = SequenceNumber();
            EXPECT_TRUE(IsOwnedByPool());
            *seen = true;
        }
    };
    std::uint64_t queued = 0, started = 0, sequence = 0;
    std::atomic<bool> seen{false};
    // A plain task goes first so that the probe gets sequence number 2.
    ASSERT_EQ(m_pool.Submit(new Task(m_journal, 1)), 0);
    // The tick is read before the probe is submitted, so its queued stamp cannot be earlier.
    const std::uint64_t before = HGetTickCount64();
    auto* probe = new Probe;
    probe->seen = &seen;
    probe->queued = &queued;
    probe->started = &started;
    probe->sequence = &sequence;
    ASSERT_EQ(m_pool.Submit(probe), 0);
    ASSERT_TRUE(WaitUntil([&] { return seen.load(); }));
    EXPECT_EQ(sequence, 2u);
    EXPECT_GE(queued, before);
    // Run begins only after Submit has stamped the task, so the start tick is never below the
    // queued tick.
    EXPECT_GE(started, queued);
}

TEST_F(PoolFixture, ThrowingTaskIsCountedDeletedAndTheWorkerGoesOn)
{
    // With one worker, task 2 is either queued or handed to that same worker, so the order is 1
    // then 2 and the worker must survive the exception.
    ASSERT_EQ(m_pool.SetMaxWorkers(1), 0);
    ASSERT_EQ(m_pool.Submit(new Task(m_journal, 1, nullptr, true)), 0);
    ASSERT_EQ(m_pool.Submit(new Task(m_journal, 2)), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_journal.destroyed == 2; }));
    const HThreadPool::Stats stats = m_pool.GetStats();
    // The throw counts only in run_failures; tasks_run counts task 2 alone, and both tasks are
    // still deleted.
    EXPECT_EQ(stats.run_failures, 1u);
    EXPECT_EQ(stats.tasks_run, 1u);
    EXPECT_EQ(m_journal.Order(), (std::vector<int>{1, 2}));
}

TEST_F(PoolFixture, CloseRefusesNewTasksAndLeavesThemWithTheCaller)
{
    ASSERT_EQ(m_pool.SetMaxWorkers(1), 0);
    Gate gate;
    ASSERT_EQ(m_pool.Submit(new Task(m_journal, 1, &gate)), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_journal.started == 1; }));
    ASSERT_EQ(m_pool.Submit(new Task(m_journal, 2)), 0);  // queued
    ASSERT_EQ(m_pool.Submit(new Task(m_journal, 3)), 0);  // queued

    // Close blocks until the gated task ends, so it runs on its own thread while the test inspects
    // the pool in between.
    std::thread closer([&] { m_pool.Close(); });
    // Once IsClosing is true the queue is already dropped, because Close sets the flag and deletes
    // the queued tasks in one lock hold.
    ASSERT_TRUE(WaitUntil([&] { return m_pool.IsClosing(); }));

    // The queued tasks are dropped without running; the running one goes on.
    EXPECT_EQ(m_journal.destroyed, 2);
    // A stack object: when the submit is refused, the pool neither takes ownership of it nor
    // deletes it.
    Task refused(m_journal, 4);
    EXPECT_EQ(m_pool.Submit(&refused), -168);
    EXPECT_FALSE(refused.IsOwnedByPool());
    // Close is still in its first poll, waiting for the running worker, so that worker is still
    // listed.
    EXPECT_EQ(m_pool.WorkerCount(), 1) << "close must wait for the running task";

    gate.Open();
    // When task 1 ends, the worker goes idle. Close then wakes it, and with the minimum at 0 the
    // worker leaves, which lets Close return.
    closer.join();
    EXPECT_EQ(m_pool.WorkerCount(), 0);
    EXPECT_EQ(m_journal.Order(), (std::vector<int>{1}));
    EXPECT_EQ(m_journal.destroyed, 3);
    // The closing flag is never cleared, so submits stay refused after Close has finished.
    EXPECT_EQ(m_pool.Submit(&refused), -168);
}

TEST_F(PoolFixture, IdleWorkersBeyondTheMinimumLeaveAndTheMinimumStays)
{
    ASSERT_EQ(m_pool.SetMinWorkers(3), 0);
    ASSERT_EQ(m_pool.SetIdleLimit(2), 0);  // 2 to 11 units of 10 ms after the spread
    Gate gate;
    // Six gated tasks hold six workers at once, so workers numbered 1 to 6 are created. Their
    // spreads of 1 to 6 give limits of 3 to 8 units, or 30 to 80 ms.
    for (int id = 1; id <= 6; ++id) {
        ASSERT_EQ(m_pool.Submit(new Task(m_journal, id, &gate)), 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return m_journal.started == 6; }));
    EXPECT_EQ(m_pool.WorkerCount(), 6);
    gate.Open();

    // Workers leave as their waits end while more than three remain; the last three find the count
    // at the minimum and wait again.
    ASSERT_TRUE(WaitUntil([&] { return m_pool.WorkerCount() == 3; }));
    // Well past the longest idle limit the minimum is still there, idle.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_pool.WorkerCount(), 3);
    EXPECT_EQ(m_pool.IdleWorkerCount(), 3);

    // They still take work.
    ASSERT_EQ(m_pool.Submit(new Task(m_journal, 7)), 0);
    EXPECT_TRUE(WaitUntil([&] { return m_journal.destroyed == 7; }));
    // Task 7 went to an idle worker, so the creation count stays at 6.
    EXPECT_EQ(m_pool.GetStats().workers_created, 6u);
}

TEST_F(PoolFixture, SettersRejectValuesOutOfRange)
{
    // Zero and negative idle limits and a zero maximum are refused, while the edge values 0 for
    // the minimum and 1 for the idle limit are accepted.
    EXPECT_EQ(m_pool.SetIdleLimit(0), -1);
    EXPECT_EQ(m_pool.SetIdleLimit(-4), -1);
    EXPECT_EQ(m_pool.SetMaxWorkers(0), -1);
    EXPECT_EQ(m_pool.SetMinWorkers(-1), -1);
    EXPECT_EQ(m_pool.SetMinWorkers(0), 0);
    EXPECT_EQ(m_pool.SetIdleLimit(1), 0);
}

TEST_F(PoolFixture, WorkerThatCannotStartLeavesTheTaskWithTheCaller)
{
    // The test relies on half the largest size_t as a stack size making the thread start fail,
    // which Submit reports as -131.
    m_pool.SetStackSize(static_cast<std::size_t>(-1) / 2);
    Task task(m_journal, 1);
    EXPECT_EQ(m_pool.Submit(&task), -131);
    EXPECT_FALSE(task.IsOwnedByPool());
    // The worker that failed to start is never added to the list.
    EXPECT_EQ(m_pool.WorkerCount(), 0);
    EXPECT_EQ(m_pool.GetStats().start_failures, 1u);

    m_pool.SetStackSize(0);
    ASSERT_EQ(m_pool.Submit(new Task(m_journal, 2)), 0);
    // destroyed counts only task 2 here: the pool gave task 1 back, and it lives on the stack
    // until the test ends.
    EXPECT_TRUE(WaitUntil([&] { return m_journal.destroyed == 1; }));
}

}  // namespace

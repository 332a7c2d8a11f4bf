/*
 * Tests for HIEUtil::Thread, its exceptions and the reference-counted handles under it. Thread
 * tests start a small derived thread and compare the id Start reports with the one Run saw. They
 * also cover the one-time rules of Start, Join and Detach, and who deletes the object: the running
 * thread's own reference or the last handle. Exception tests check that Clone and Rethrow keep the
 * dynamic type and how the text is built; handle tests check counting, no-delete objects, empty
 * dereference and a wrapper's one-time close.
 */
#include "hiethread.h"

#include "hthread_testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <typeinfo>

using hthread_test::WaitUntil;

namespace {

class RecordingThread : public HIEUtil::Thread {
public:
    explicit RecordingThread(std::atomic<bool>* destroyed = nullptr) : mp_destroyed(destroyed) {}
    ~RecordingThread() override
    {
        if (mp_destroyed) *mp_destroyed = true;
    }
    void Run() override
    {
        // Written on the new thread, so comparing it with control.Id() shows that the id Start
        // reports is the id of the thread that ran Run.
        mi_seen_id = HIEUtil::CurrentThreadId();
        mb_ran = true;
    }

    std::atomic<std::uint32_t> mi_seen_id{0};
    std::atomic<bool> mb_ran{false};

private:
    std::atomic<bool>* mp_destroyed;
};

TEST(Thread, RunsOnItsOwnThreadAndJoins)
{
    HIEUtil::Handle<RecordingThread> thread = new RecordingThread;
    EXPECT_EQ(thread->Id(), 0u);
    HIEUtil::ThreadControl control = thread->Start();
    control.Join();
    EXPECT_TRUE(thread->mb_ran);
    EXPECT_NE(control.Id(), 0u);
    EXPECT_EQ(control.Id(), thread->mi_seen_id.load());
    EXPECT_EQ(thread->Id(), control.Id());
    EXPECT_NE(control.Id(), HIEUtil::CurrentThreadId());
    EXPECT_EQ(thread->GetThreadControl().Id(), control.Id());
    // A thread is joined once.
    EXPECT_THROW(control.Join(), HIEUtil::ThreadSyscallException);
}

TEST(Thread, StartedTwiceThrows)
{
    HIEUtil::Handle<RecordingThread> thread = new RecordingThread;
    // The 256 KiB value takes the explicit stack size path of Start; the started flag stays set
    // after Join, so the later Start still throws.
    HIEUtil::ThreadControl control = thread->Start(256 * 1024);
    EXPECT_THROW(thread->Start(), HIEUtil::ThreadStartedException);
    control.Join();
    EXPECT_THROW(thread->Start(), HIEUtil::ThreadStartedException);
}

TEST(Thread, ControlBeforeStartThrows)
{
    HIEUtil::Handle<RecordingThread> thread = new RecordingThread;
    EXPECT_FALSE(thread->IsStarted());
    EXPECT_THROW(thread->GetThreadControl(), HIEUtil::ThreadNotStartedException);
    // A default ThreadControl has no handle, so Join throws with error code 0 before reaching the
    // system layer.
    EXPECT_THROW(HIEUtil::ThreadControl().Join(), HIEUtil::ThreadSyscallException);
}

TEST(Thread, StartedWithoutHandleDeletesItselfAtTheEnd)
{
    std::atomic<bool> destroyed{false};
    (new RecordingThread(&destroyed))->Start().Detach();
    // Detach gives up the system thread, and the only reference left is the one Start took for the
    // running thread; RunBody drops it after Run, which deletes the object.
    EXPECT_TRUE(WaitUntil([&] { return destroyed.load(); }));
}

TEST(Thread, HandleKeepsThreadAliveAfterRun)
{
    std::atomic<bool> destroyed{false};
    {
        HIEUtil::Handle<RecordingThread> thread = new RecordingThread(&destroyed);
        thread->Start().Join();
        // Waits until only this handle's reference remains, meaning the running thread has dropped
        // its own; the object must still live because the handle keeps it.
        ASSERT_TRUE(WaitUntil([&] { return thread->GetRef() == 1; }));
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
}

TEST(Thread, FailedStartThrowsAndLeavesThreadUnstarted)
{
    HIEUtil::Handle<RecordingThread> thread = new RecordingThread;
    // No system can give a thread a stack of this size.
    const std::size_t absurd = static_cast<std::size_t>(-1) / 2;
    // Start takes the running thread's reference before asking the system; on failure it drops it
    // again and leaves the started flag false, which the checks below and the second, ordinary
    // Start rely on.
    EXPECT_THROW(thread->Start(absurd), HIEUtil::ThreadSyscallException);
    EXPECT_FALSE(thread->IsStarted());
    EXPECT_EQ(thread->GetRef(), 1) << "the running thread's reference was not dropped";
    thread->Start().Join();
    EXPECT_TRUE(thread->mb_ran);
}

class ThrowingThread : public HIEUtil::Thread {
public:
    explicit ThrowingThread(int kind) : mi_kind(kind) {}
    void Run() override
    {
        if (mi_kind == 0) throw HIEUtil::ThreadLockedException("cond.cpp", 42);
        if (mi_kind == 1) throw std::runtime_error("plain failure");
        // Kind 0 throws an HIEUtil exception, kind 1 a standard one and any other value a
        // non-exception type, one for each catch clause of the thread body.
        throw 7;
    }

private:
    int mi_kind;
};

TEST(Thread, UncaughtExceptionIsReportedAndTheProcessLives)
{
    const char* expected[] = {
        "HIEUtil::Thread::run(): uncaught exception: cond.cpp:42: HIEUtil::ThreadLockedException\n",
        "HIEUtil::Thread::run(): uncaught exception: plain failure\n",
        "HIEUtil::Thread::run(): uncaught exception: unknown exception\n",
    };
    for (int kind = 0; kind < 3; ++kind) {
        // RunBody decrements the running count after its catch clauses, and Join returns only
        // after the thread ends, so the count is back to its earlier value.
        const int running_before = HIEUtil::Thread::RunningCount();
        testing::internal::CaptureStderr();
        HIEUtil::ThreadPtr thread = new ThrowingThread(kind);
        thread->Start().Join();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected[kind]);
        EXPECT_EQ(HIEUtil::Thread::RunningCount(), running_before);
    }
}

// ---- Exceptions ----

template <class E>
void ExpectFamilyMember(const E& e, const std::string& name)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(e.Name(), name);
    // Clone returns a new object of the same dynamic type, owned here by unique_ptr.
    std::unique_ptr<HIEUtil::Exception> copy(e.Clone());
    EXPECT_EQ(typeid(*copy), typeid(E));
    EXPECT_EQ(copy->Name(), name);
    EXPECT_STREQ(copy->File(), e.File());
    EXPECT_EQ(copy->Line(), e.Line());
    const HIEUtil::Exception& base = e;
    EXPECT_THROW(base.Rethrow(), E);
    try {
        copy->Rethrow();
    } catch (const HIEUtil::Exception& caught) {
        EXPECT_EQ(typeid(caught), typeid(E));
    }
}

TEST(ThreadExceptions, NamesCloneAndRethrowKeepTheDynamicType)
{
    ExpectFamilyMember(HIEUtil::Exception("a.cpp", 1), "HIEUtil::Exception");
    ExpectFamilyMember(HIEUtil::NullHandleException("a.cpp", 2), "HIEUtil::NullHandleException");
    ExpectFamilyMember(HIEUtil::ThreadSyscallException("a.cpp", 3, 5), "HIEUtil::ThreadSyscallException");
    ExpectFamilyMember(HIEUtil::ThreadLockedException("a.cpp", 4), "HIEUtil::ThreadLockedException");
    ExpectFamilyMember(HIEUtil::ThreadStartedException("a.cpp", 5), "HIEUtil::ThreadStartedException");
    ExpectFamilyMember(HIEUtil::ThreadNotStartedException("a.cpp", 6), "HIEUtil::ThreadNotStartedException");
    ExpectFamilyMember(HIEUtil::UUIDGenerationException("a.cpp", 7), "HIEUtil::UUIDGenerationException");
}

TEST(ThreadExceptions, PrintShowsPlaceOnlyWhenKnown)
{
    struct Case {
        const char* file;
        int line;
        const char* expected;
    } cases[] = {
        {"src/hiecond.cpp", 57, "src/hiecond.cpp:57: HIEUtil::ThreadStartedException"},
        {nullptr, 57, "HIEUtil::ThreadStartedException"},
        {"src/hiecond.cpp", 0, "HIEUtil::ThreadStartedException"},
        {"src/hiecond.cpp", -3, "HIEUtil::ThreadStartedException"},
    };
    // The expected texts show the file:line prefix only for a non-null file with a positive line;
    // ToString, Print and what all give the same text.
    for (const Case& c : cases) {
        HIEUtil::ThreadStartedException e(c.file, c.line);
        EXPECT_EQ(e.ToString(), c.expected);
        std::ostringstream out;
        e.Print(out);
        EXPECT_EQ(out.str(), c.expected);
        EXPECT_STREQ(e.what(), c.expected);
    }
}

TEST(ThreadExceptions, SyscallExceptionAppendsTheSystemText)
{
    const std::string head = "f.cpp:9: HIEUtil::ThreadSyscallException";
    EXPECT_EQ(HIEUtil::ThreadSyscallException("f.cpp", 9, 0).ToString(), head);

    // Code 5 has a text on every system (EIO; ERROR_ACCESS_DENIED).
    const std::string text = HIEUtil::SystemErrorText(5);
    // The system text must be non-empty and carry no trailing newline, because it is joined after
    // a fixed head and a line break.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(HIEUtil::ThreadSyscallException("f.cpp", 9, 5).ToString(),
              head + ":\nthread syscall exception: " + text);

    EXPECT_EQ(HIEUtil::ThreadSyscallException("f.cpp", 9, 0x7ABCDEF).ToString(),
              head + ":\nthread syscall exception: unknown thread error");
}

// ---- Handles ----

class Counted : public HIEUtil::Shared {
public:
    explicit Counted(int* deletions) : mp_deletions(deletions) {}
    ~Counted() override { ++*mp_deletions; }
    int value = 17;

private:
    int* mp_deletions;
};

TEST(Handle, DeletesOnceWhenTheLastReferenceGoes)
{
    int deletions = 0;
    {
        HIEUtil::Handle<Counted> a = new Counted(&deletions);
        HIEUtil::Handle<Counted> b = a;
        HIEUtil::Handle<HIEUtil::Shared> base = a;
        EXPECT_EQ(a->GetRef(), 3);
        a = HIEUtil::Handle<Counted>();
        // Moving leaves b empty and does not change the count, which the reset of a already
        // brought down to 2.
        HIEUtil::Handle<Counted> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(c->GetRef(), 2);
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);

    Counted on_stack(&deletions);
    // With no-delete set, the last handle's release leaves the object alone, so the stack object
    // is not deleted.
    on_stack.SetNoDelete(true);
    { HIEUtil::Handle<Counted> h = &on_stack; }
    EXPECT_EQ(deletions, 1) << "an object marked no-delete was deleted";
}

TEST(Handle, DereferencingAnEmptyHandleThrows)
{
    HIEUtil::Handle<Counted> empty;
    EXPECT_FALSE(empty);
    // Both -> and * check for null and throw NullHandleException instead of dereferencing.
    EXPECT_THROW(empty->value++, HIEUtil::NullHandleException);
    EXPECT_THROW((void)*empty, HIEUtil::NullHandleException);
}

TEST(Handle, WrapperClosesItsHandleOnceUnlessReleased)
{
    static int closed = 0;
    closed = 0;
    auto closer = [](std::uintptr_t h) { closed += static_cast<int>(h); };
    {
        HIEUtil::HandleWrapperPtr w = new HIEUtil::HandleWrapper(4, closer);
        HIEUtil::HandleWrapperPtr other = w;
    }
    // The closer gets the stored value once, when the last of the two handles goes, so closed is
    // 4, not 8.
    EXPECT_EQ(closed, 4);
    {
        HIEUtil::HandleWrapperPtr w = new HIEUtil::HandleWrapper(9, closer);
        // Release hands the value back and clears it, so the closer does not run and closed stays
        // 4.
        EXPECT_EQ(w->Release(), 9u);
        EXPECT_EQ(w->Get(), 0u);
    }
    EXPECT_EQ(closed, 4);
}

}  // namespace

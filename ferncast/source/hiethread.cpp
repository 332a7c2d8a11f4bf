#include "hiethread.h"

#include "htickcount.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>

namespace HIEUtil {

namespace {

std::mutex g_running_section;
int g_running = 0;

void ReportUncaught(const std::string& what)
{
    // stderr is unbuffered: the text is out before anything else can fail.
    const std::string line = "HIEUtil::Thread::run(): uncaught exception: " + what + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace

void ThreadControl::Join()
{
    if (!m_handle) {
        throw ThreadSyscallException(__FILE__, __LINE__, 0);
    }
    const int error = detail::JoinSystemThread(*m_handle);
    if (error != 0) {
        throw ThreadSyscallException(__FILE__, __LINE__, error);
    }
}

void ThreadControl::Detach()
{
    if (!m_handle) {
        throw ThreadSyscallException(__FILE__, __LINE__, 0);
    }
    const int error = detail::DetachSystemThread(*m_handle);
    if (error != 0) {
        throw ThreadSyscallException(__FILE__, __LINE__, error);
    }
}

ThreadControl Thread::Start(std::size_t stack_size)
{
    // Keeps this object alive until Start returns, even if the new thread ends at once and
    // drops the last other reference.
    Handle<Thread> keep(this);
    std::unique_lock<std::mutex> section(m_section);
    if (mb_started) {
        throw ThreadStartedException(__FILE__, __LINE__);
    }
    IncRef();  // the running thread's own reference, dropped at the end of RunBody
    HandleWrapperPtr handle;
    std::uint32_t id = 0;
    const int error = detail::CreateSystemThread(stack_size, &Thread::Body, this, handle, id);
    if (error != 0) {
        DecRef();
        throw ThreadSyscallException(__FILE__, __LINE__, error);
    }
    m_handle = handle;
    mi_id = id;
    mb_started = true;
    return ThreadControl(handle, id);
}

ThreadControl Thread::GetThreadControl() const
{
    std::lock_guard<std::mutex> section(m_section);
    if (!mb_started) {
        throw ThreadNotStartedException(__FILE__, __LINE__);
    }
    return ThreadControl(m_handle, mi_id);
}

bool Thread::IsStarted() const
{
    std::lock_guard<std::mutex> section(m_section);
    return mb_started;
}

std::uint32_t Thread::Id() const
{
    std::lock_guard<std::mutex> section(m_section);
    return mi_id;
}

int Thread::RunningCount()
{
    std::lock_guard<std::mutex> lock(g_running_section);
    return g_running;
}

void Thread::Body(void* self) { static_cast<Thread*>(self)->RunBody(); }

void Thread::RunBody()
{
    // Threads that draw pseudo-random numbers must not all draw the same ones.
    std::srand(static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(HGetTickCount64()) ^
               (CurrentThreadId() << 8));
    {
        std::lock_guard<std::mutex> lock(g_running_section);
        ++g_running;
    }
    try {
        Run();
    } catch (const Exception& e) {
        ReportUncaught(e.ToString());
    } catch (const std::exception& e) {
        // Left to escape, it would end the whole process.
        ReportUncaught(e.what());
    } catch (...) {
        ReportUncaught("unknown exception");
    }
    {
        std::lock_guard<std::mutex> lock(g_running_section);
        --g_running;
    }
    DecRef();
}

}  // namespace HIEUtil

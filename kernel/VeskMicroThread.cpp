// VeskMicroThread (see VeskMicroThread.h).
#include "kernel/VeskMicroThread.h"

#include "platform/Fiber.h"

VeskMicroThread::VeskMicroThread(ref_ptr<IGCallbackProc_v0> body, uint32_t stackSize)
    : m_callback(body), m_stackSize(stackSize)
{
}

VeskMicroThread::~VeskMicroThread()
{
    if (m_fiber != nullptr)
        DeleteFiber(m_fiber);
    m_fiber = nullptr;
    m_callback.Release();
}

bool VeskMicroThread::Resume()
{
    if (m_fiber == nullptr) {
        // The resuming thread becomes a fiber on the first resume.
        if (ConvertThreadToFiber(nullptr) == nullptr)
            return false;
        m_fiber = CreateFiber(m_stackSize, &VeskMicroThread::FiberEntry, this);
        if (m_fiber == nullptr)
            return false;
    }
    m_caller = GetCurrentFiber();
    m_outside = false;
    SwitchToFiber(m_fiber);
    m_outside = true;
    if (m_finished) {
        DeleteFiber(m_fiber);
        m_fiber = nullptr;
    }
    return !m_finished;
}

void VeskMicroThread::FiberEntry(void* parameter)
{
    auto* self = static_cast<VeskMicroThread*>(parameter);
    self->m_finished = false;
    try {
        if (self->m_callback.IsValid())
            self->m_callback->Invoke();
        else
            self->Run();
    } catch (...) {
        // The quit exception, or anything else the body let out: the
        // thread ends either way, and nothing crosses the switch below.
    }
    self->m_finished = true;
    SwitchToFiber(self->m_caller);
}

void VeskMicroThread::Terminate()
{
    if (m_finished)
        return;
    if (m_fiber == nullptr) {
        // Never started: there is nothing to run to an end.
        m_finished = true;
        return;
    }
    m_quitRequest = true;
    if (!m_outside) {
        m_quitRequest = false;
        throw VeskMicroThreadQuitException();
    }
    Resume();
    if (m_fiber != nullptr) {
        DeleteFiber(m_fiber);
        m_fiber = nullptr;
    }
    m_quitRequest = false;
}

void VeskMicroThread::Yield()
{
    if (m_outside || m_fiber == nullptr)
        return;
    if (m_quitRequest)
        Terminate();
    SwitchToFiber(m_caller);
    if (m_quitRequest)
        Terminate();
}

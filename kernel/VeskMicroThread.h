// VeskMicroThread: a cooperative thread on a fiber of its own, driven by a
// job: the job's default Run resumes it once per frame and detaches the job
// when it has finished; the job's default OnDetach terminates it. The body
// is the callback given at construction or, without one, the virtual Run.
// Inside the body, Yield gives control back until the next Resume.
//
// No exception crosses a switch: the body's exceptions end it inside
// FiberEntry. Terminate ends the thread through VeskMicroThreadQuitException,
// thrown in the thread where it waits. Main thread only.
#pragma once

#include <cstdint>

#include "kernel/VeskCallback.h"
#include "kernel/VeskObject.h"
#include "kernel/ref_ptr.h"

class VeskMicroThread : public VeskObject {
public:
    // Thrown inside the thread to end it; FiberEntry catches it.
    class VeskMicroThreadQuitException {};

    // A stack size of 0 takes the platform's default.
    explicit VeskMicroThread(ref_ptr<IGCallbackProc_v0> body = ref_ptr<IGCallbackProc_v0>(),
                             uint32_t stackSize = 0);
    // Frees the fiber (the body does not run any further).
    ~VeskMicroThread() override;
    VeskMicroThread(const VeskMicroThread&) = delete;
    VeskMicroThread& operator=(const VeskMicroThread&) = delete;

    // Runs the thread until it yields or ends; the fiber is made on first
    // use and deleted when the body has ended. True while it has not ended;
    // false too when its fiber cannot be made.
    bool Resume();
    // Ends the thread: from outside it is resumed once to end itself, then
    // its fiber is deleted; from inside it throws the quit exception.
    // Nothing when it has ended.
    void Terminate();
    // From inside the thread: back to the code that resumed it. Throws the
    // quit exception when a termination was asked meanwhile.
    void Yield();

    bool IsFinished() const { return m_finished; }
    bool IsOutside() const { return m_outside; }

protected:
    // The body when no callback is given.
    virtual void Run() {}

private:
    static void FiberEntry(void* parameter);

    ref_ptr<IGCallbackProc_v0> m_callback;
    uint32_t m_stackSize = 0;
    bool m_outside = true;
    bool m_finished = false;
    bool m_quitRequest = false;
    void* m_fiber = nullptr;
    // The fiber that resumed the thread, which it goes back to.
    void* m_caller = nullptr;
};

/*
 * Win32 mutex handles on a std::mutex and condition variable: each handle holds a shared_ptr to
 * its mutex state, and a name maps to that state through weak pointers, so handles made under one
 * name share one mutex until all of them are closed. WaitForSingleObject calls the handle's Wait,
 * which acquires; ReleaseMutex releases; CloseHandle deletes the handle.
 */
#include "platform/Sync.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/HandleObject.h"

namespace {

// A recursive mutex that can be waited on with a time limit and that knows
// its owner, so that a release by another thread is refused as on Windows.
class MutexState
{
public:
    DWORD Acquire(DWORD ms)
    {
        const auto self = std::this_thread::get_id();
        std::unique_lock<std::mutex> lock(m_);
        // The owning thread re-enters without waiting: two acquires need two releases before
        // another thread gets it.
        if (count_ > 0 && owner_ == self) {
            ++count_;
            return WAIT_OBJECT_0;
        }
        auto free = [this] { return count_ == 0; };
        // INFINITE waits until the count is zero; any other limit gives WAIT_TIMEOUT if it is
        // still held when the time runs out.
        if (ms == INFINITE)
            cv_.wait(lock, free);
        else if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), free))
            return WAIT_TIMEOUT;
        owner_ = self;
        count_ = 1;
        return WAIT_OBJECT_0;
    }

    bool Release()
    {
        std::lock_guard<std::mutex> lock(m_);
        if (count_ == 0 || owner_ != std::this_thread::get_id())
            return false;
        // Only the release that brings the count to zero wakes a waiter, and it wakes one.
        if (--count_ == 0)
            cv_.notify_one();
        return true;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::thread::id owner_;
    unsigned count_ = 0;
};

struct MutexHandle final : HANDLE__
{
    explicit MutexHandle(std::shared_ptr<MutexState> s) : state(std::move(s)) {}
    DWORD Wait(DWORD ms) override { return state->Acquire(ms); }
    std::shared_ptr<MutexState> state;
};

std::mutex g_namesLock;
std::map<std::string, std::weak_ptr<MutexState>>& NamedMutexes()
{
    static std::map<std::string, std::weak_ptr<MutexState>> names;
    return names;
}

} // namespace

HANDLE CreateMutexA(void* /*attributes*/, BOOL initialOwner, const char* name)
{
    std::shared_ptr<MutexState> state;
    if (name && *name) {
        std::lock_guard<std::mutex> lock(g_namesLock);
        auto& names = NamedMutexes();
        // Entries whose mutexes are gone are dropped, so a reused name gets a fresh mutex and the
        // map does not grow with closed names.
        for (auto it = names.begin(); it != names.end();)
            it = it->second.expired() ? names.erase(it) : std::next(it);
        state = names[name].lock();
        if (!state) {
            state = std::make_shared<MutexState>();
            names[name] = state;
        }
    } else {
        state = std::make_shared<MutexState>();
    }
    auto* handle = new MutexHandle(std::move(state));
    // For a name whose mutex another thread holds, this blocks until that thread releases it.
    if (initialOwner)
        handle->state->Acquire(INFINITE);
    return handle;
}

BOOL ReleaseMutex(HANDLE mutex)
{
    // A handle that is not a mutex gives FALSE.
    auto* m = dynamic_cast<MutexHandle*>(mutex);
    return m && m->state->Release() ? TRUE : FALSE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD ms)
{
    if (!handle)
        return WAIT_FAILED;
    return handle->Wait(ms);
}

BOOL CloseHandle(HANDLE handle)
{
    if (!handle)
        return FALSE;
    delete handle;
    return TRUE;
}

// VeskJob: the base of everything that lives through frames. Jobs form a
// tree; each owns its children ordered by priority (ties in order of
// addition), which is both the update and the drawing order. Additions and
// removals are requests queued on the parent and applied when the parent
// next executes, so the tree can change from inside any update. Joining and
// leaving the live tree (the tree under a root job) is announced to the
// whole subtree; a non-persistent child that only its parent still holds is
// dropped automatically.
//
// Main thread only; counts are plain integers.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <unordered_map>
#include <vector>

#include "kernel/IUnknown.h"
#include "kernel/VeskCallback.h"
#include "kernel/VeskMicroThread.h"
#include "kernel/ref_ptr.h"

class VeskRootJob;

// Request kinds of VeskJob::PostTask.
enum JobTaskKind : int32_t {
    TaskAdd = 1,         // queued; insertion with OnAttach for the subtree
    TaskRemove = 2,      // queued; removal with the full detach
    TaskAddQuiet = 3,    // queued; insertion, root link only
    TaskRemoveQuiet = 4, // queued; removal without OnDetach
    TaskInsertNow = 5,   // into the children at once, no count change
    TaskEraseNow = 6,    // out of the children at once, no count change
};

// Kind flags (VeskJob::GetFlags).
enum : uint32_t {
    JobDrawable = 0x1,
    JobDraws = 0x2,
    JobCoversBelow = 0x4,
    JobOwnLayer = 0x8,
    JobInputTarget = 0x1000,
    JobInputBarrier = 0x2000,
    JobMouseShield = 0x4000,
    JobOwnDrawTarget = 0x100000,
};

struct JobEnumHandle;
typedef JobEnumHandle* JobEnum;

class VeskJob : public VeskCounterMember<VeskJob, IUnknown> {
public:
    VeskJob() = default;
    // Drops the reference on every child (without notifying them) and
    // clears the children's parent links that still name this job.
    virtual ~VeskJob();
    VeskJob(const VeskJob&) = delete;
    VeskJob& operator=(const VeskJob&) = delete;

    virtual VeskRootJob* GetRoot() { return m_root; }
    virtual VeskJob* GetParent() { return m_parent; }
    virtual int32_t GetPriority() { return m_priority; }
    // Adds child under this job at priority, or moves it (see the source).
    virtual HRESULT AddChild(VeskJob* child, int32_t priority);
    // Asks the parent to remove this job (applied at its next execution).
    virtual HRESULT Detach();
    virtual bool HasParent() { return GetParent() != nullptr; }
    virtual uint32_t GetFlags() { return m_flags; }
    virtual HRESULT SetFlags(uint32_t flags)
    {
        m_flags = flags;
        return S_OK;
    }
    virtual void SetPersistent() { m_persistent = true; }
    virtual bool IsPersistent() { return m_persistent; }
    // Enumeration of the children. A handle works on a snapshot taken when
    // it is made (every child counted while the handle lives), so the tree
    // may change during the enumeration.
    virtual JobEnum BeginChildren();
    virtual VeskJob* NextChild(JobEnum handle);
    virtual HRESULT EndChildren(JobEnum handle);
    virtual JobEnum BeginChildrenReverse();
    virtual VeskJob* NextChildReverse(JobEnum handle);
    virtual HRESULT EndChildrenReverse(JobEnum handle);
    // Hooks: joined the live tree; once per frame; leaving the live tree.
    virtual void OnAttach() {}
    // Default: resumes the micro-thread, if any, and detaches this job when
    // the thread has ended.
    virtual void Run();
    // Default: terminates the micro-thread, if any.
    virtual void OnDetach();
    virtual void OnIdle() {}
    // Files a request (JobTaskKind). 0.
    virtual HRESULT PostTask(int32_t kind, VeskJob* job, int32_t priority);
    // Runs this job once (when live) and applies its requests. 0.
    virtual HRESULT Execute();
    virtual HRESULT SetParent(VeskJob* parent, int32_t priority);
    virtual void SetRoot(VeskRootJob* root) { m_root = root; }
    virtual void ClearRoot() { m_root = nullptr; }
    // visit(job), then each child's walk in forward order.
    virtual void WalkPre(VeskJob* job, IGCallbackProc_v1<VeskJob*>* visit);
    // Each child's walk in reverse order, then visit(job).
    virtual void WalkPost(VeskJob* job, IGCallbackProc_v1<VeskJob*>* visit);

    // Gives the job a micro-thread for the default Run and OnDetach (null
    // drops it). The job owns it.
    void SetMicroThread(VeskMicroThread* thread);
    VeskMicroThread* GetMicroThread() const { return m_microThread.Get(); }

    // For tests: the number of queued requests.
    size_t PendingAdditionsForTesting() const { return m_additions.size(); }
    size_t PendingRemovalsForTesting() const { return m_removals.size(); }

private:
    struct Task {
        int32_t kind = 0;
        int32_t priority = 0;
        VeskJob* job = nullptr; // counted while the record lives
        Task() = default;
        Task(int32_t kind, int32_t priority, VeskJob* job);
        Task(Task&& other) noexcept;
        Task& operator=(Task&& other) noexcept;
        Task(const Task&) = delete;
        Task& operator=(const Task&) = delete;
        ~Task();
    };

    void VisitAttach(VeskJob* job);
    void VisitAttachQuiet(VeskJob* job);
    void VisitDetach(VeskJob* job);
    void VisitDetachQuiet(VeskJob* job);
    void RemoveChildAt(std::multimap<int32_t, VeskJob*>::iterator it, bool quiet);

    std::multimap<int32_t, VeskJob*> m_children;
    std::deque<Task> m_additions;
    std::unordered_map<VeskJob*, Task> m_removals;
    VeskJob* m_parent = nullptr;
    VeskRootJob* m_root = nullptr;
    int32_t m_priority = 0;
    bool m_persistent = false;
    uint32_t m_flags = 0;
    ref_ptr<VeskMicroThread> m_microThread;
};

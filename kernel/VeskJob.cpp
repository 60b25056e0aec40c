/*
 * Keeps a tree of jobs, each holding its children in a multimap ordered by priority, with one
 * counted reference per child. Structural changes are queued by PostTask and applied by Execute,
 * which first runs the job's micro-thread when the job is in a live tree (one with a root), then
 * repeats removals and additions until no new requests appear. In a live tree, attaching walks the
 * new subtree parent-first to set the root and run OnAttach, and detaching walks it children-first
 * to run OnDetach and clear the root. Child enumeration uses handles that snapshot the children
 * and hold a reference on each, pooled per thread.
 */
#include "kernel/VeskJob.h"

#include <utility>

#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskRootJob.h"
#include "kernel/VeskSpriteJob.h"

// A snapshot of one job's children taken by MakeEnum; position indexes the next one to hand out,
// and reverse must match the Next/End pair used with it.
struct JobEnumHandle {
    bool reverse = false;
    std::vector<VeskJob*> jobs; // each counted while the handle lives
    size_t position = 0;
};

namespace {

// Ended handles are kept for the next walk with their room, so that a frame's
// walk over an unchanged tree allocates nothing. Each thread keeps its own
// in plain thread storage; a guard frees them when the thread ends, after
// which (walks in late destructors) handles are made and freed one by one.
constexpr int kSpareHandles = 256;
// Spare handles for this thread; t_spareCount counts the filled slots and is -1 once the thread's
// guard has run.
thread_local JobEnumHandle* t_spare[kSpareHandles];
thread_local int t_spareCount = 0;

struct JobEnumPoolGuard {
    bool live = true;
    ~JobEnumPoolGuard()
    {
        while (t_spareCount > 0)
            delete t_spare[--t_spareCount];
        // The -1 closes the pool: PoolOpen then returns false, so later handles are allocated and
        // deleted one at a time.
        t_spareCount = -1;
    }
};
thread_local JobEnumPoolGuard t_poolGuard;

// False once the thread's guard has run. The first use in a thread sets
// the guard up.
bool PoolOpen()
{
    if (t_spareCount < 0)
        return false;
    // Touching the guard makes sure this thread's guard object exists, so its destructor runs at
    // thread exit and frees the spares.
    t_poolGuard.live = true;
    return true;
}

JobEnumHandle* TakeHandle()
{
    if (PoolOpen() && t_spareCount > 0)
        return t_spare[--t_spareCount];
    // A pooled handle keeps the room of its earlier vector, so reserve in MakeEnum usually
    // allocates nothing.
    return new JobEnumHandle;
}

void GiveHandle(JobEnumHandle* handle)
{
    // A handle grown very large is let go of rather than kept.
    if (!PoolOpen() || t_spareCount >= kSpareHandles || handle->jobs.capacity() > 4096) {
        delete handle;
        return;
    }
    // clear keeps the capacity, which is the point of keeping the handle.
    handle->jobs.clear();
    handle->position = 0;
    t_spare[t_spareCount++] = handle;
}

JobEnum MakeEnum(const std::multimap<int32_t, VeskJob*>& children, bool reverse)
{
    JobEnumHandle* handle = TakeHandle();
    handle->reverse = reverse;
    // The references are taken only after the copy, so a child removed or released during the walk
    // stays alive until EndOf.
    handle->jobs.reserve(children.size());
    if (reverse) {
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            handle->jobs.push_back(it->second);
    } else {
        for (const auto& entry : children)
            handle->jobs.push_back(entry.second);
    }
    for (VeskJob* job : handle->jobs)
        job->AddRef();
    return handle;
}

VeskJob* NextOf(JobEnum handle, bool reverse)
{
    if (handle == nullptr || handle->reverse != reverse) {
        ReportError(GlobalErrorReporter, "VeskJob::列挙ハンドルが異常です");
        return nullptr;
    }
    // Once exhausted it keeps returning null; the returned job is borrowed from the handle's
    // reference.
    if (handle->position >= handle->jobs.size())
        return nullptr;
    return handle->jobs[handle->position++];
}

HRESULT EndOf(JobEnum handle, bool reverse)
{
    // A null or wrong-direction handle is reported and left untouched, with no reference released.
    if (handle == nullptr || handle->reverse != reverse) {
        ReportError(GlobalErrorReporter, "VeskJob::列挙ハンドルが異常です");
        return S_OK;
    }
    // Each reference taken in MakeEnum is dropped here, which can destroy a child removed during
    // the walk.
    for (VeskJob* job : handle->jobs)
        job->Release();
    GiveHandle(handle);
    return S_OK;
}

} // namespace

// A queued request holds its own reference on the job, so the job lives until the request is
// applied or dropped.
VeskJob::Task::Task(int32_t kind, int32_t priority, VeskJob* job) : kind(kind), priority(priority), job(job)
{
    if (job != nullptr)
        job->AddRef();
}

VeskJob::Task::Task(Task&& other) noexcept : kind(other.kind), priority(other.priority), job(other.job)
{
    other.job = nullptr;
}

VeskJob::Task& VeskJob::Task::operator=(Task&& other) noexcept
{
    if (this != &other) {
        // The old job is released only after the new one is stored, so a Release that reenters
        // sees a consistent task.
        VeskJob* old = job;
        kind = other.kind;
        priority = other.priority;
        job = other.job;
        other.job = nullptr;
        if (old != nullptr)
            old->Release();
    }
    return *this;
}

VeskJob::Task::~Task()
{
    if (job != nullptr)
        job->Release();
}

VeskJob::~VeskJob()
{
    // A child that outlives this job must not find its way back here.
    auto children = std::move(m_children);
    for (auto& entry : children) {
        if (entry.second->m_parent == this) {
            entry.second->m_parent = nullptr;
            entry.second->m_priority = 0;
        }
        entry.second->Release();
    }
    m_microThread.Release();
    m_removals.clear();
    m_additions.clear();
}

void VeskJob::Run()
{
    // Without a micro-thread nothing runs; a Resume that returns false queues this job's removal
    // from its parent.
    if (m_microThread.IsValid() && !m_microThread->Resume())
        Detach();
}

void VeskJob::OnDetach()
{
    if (m_microThread.IsValid())
        m_microThread->Terminate();
}

void VeskJob::SetMicroThread(VeskMicroThread* thread)
{
    m_microThread.Release();
    if (thread != nullptr)
        m_microThread = ref_ptr<VeskMicroThread>(thread);
}

// Sets the child's parent link at once, so GetParent and Detach work before Execute applies the
// queued change.
HRESULT VeskJob::AddChild(VeskJob* child, int32_t priority)
{
    if (child == nullptr)
        return S_OK;
    VeskJob* oldParent = child->GetParent();
    if (oldParent == nullptr) {
        PostTask(TaskAdd, child, priority);
        child->SetParent(this, priority);
        // Outside a live tree the addition is applied at once; inside one it waits for this job's
        // next Execute.
        if (GetRoot() == nullptr)
            Execute();
        return S_OK;
    }
    if (child->GetPriority() == priority)
        return S_OK;
    if (GetRoot() != nullptr) {
        // A move inside the live tree: one reference changes hands at once.
        oldParent->PostTask(TaskEraseNow, child, 0);
        PostTask(TaskInsertNow, child, priority);
        child->SetParent(this, priority);
        return S_OK;
    }
    // The quiet removal leaves the child's parent link alone, which SetParent just pointed here;
    // it is applied at the old parent's own next Execute.
    oldParent->PostTask(TaskRemoveQuiet, child, 0);
    PostTask(TaskAddQuiet, child, priority);
    child->SetParent(this, priority);
    Execute();
    return S_OK;
}

HRESULT VeskJob::Detach()
{
    // A job without a parent has nothing to remove it from, and the call still returns S_OK.
    if (VeskJob* parent = GetParent())
        parent->PostTask(TaskRemove, this, 0);
    return S_OK;
}

JobEnum VeskJob::BeginChildren()
{
    // Forward order is ascending priority; the handle must go back through EndChildren.
    return MakeEnum(m_children, false);
}

VeskJob* VeskJob::NextChild(JobEnum handle)
{
    return NextOf(handle, false);
}

HRESULT VeskJob::EndChildren(JobEnum handle)
{
    return EndOf(handle, false);
}

JobEnum VeskJob::BeginChildrenReverse()
{
    // Descending priority; must be ended through EndChildrenReverse.
    return MakeEnum(m_children, true);
}

VeskJob* VeskJob::NextChildReverse(JobEnum handle)
{
    return NextOf(handle, true);
}

HRESULT VeskJob::EndChildrenReverse(JobEnum handle)
{
    return EndOf(handle, true);
}

HRESULT VeskJob::PostTask(int32_t kind, VeskJob* job, int32_t priority)
{
    Task task(kind, priority, job);
    switch (kind) {
    case TaskAdd:
    case TaskAddQuiet:
        m_additions.push_back(std::move(task));
        break;
    case TaskRemove:
    case TaskRemoveQuiet: {
        bool cancelled = false;
        // Example: AddChild then Detach before any Execute cancels the queued addition, so the
        // child never joins and never needs a removal.
        for (auto it = m_additions.begin(); it != m_additions.end();) {
            if (it->job == job) {
                it = m_additions.erase(it);
                cancelled = true;
            } else {
                ++it;
            }
        }
        if (cancelled) {
            // The child never joined: its parent link must not name this job.
            bool isChild = false;
            for (const auto& entry : m_children)
                isChild = isChild || entry.second == job;
            if (!isChild && job != nullptr && job->m_parent == this) {
                job->m_parent = nullptr;
                job->m_priority = 0;
            }
            break;
        }
        // Keyed by job: a second removal for the same job replaces the first, so its kind decides
        // quiet or not.
        m_removals[job] = std::move(task);
        break;
    }
    case TaskInsertNow:
        // The immediate pair adds and drops no reference; the reference leaves the old parent's
        // map with TaskEraseNow and lands here, so the count stays the same.
        m_children.emplace(priority, job);
        break;
    case TaskEraseNow:
        for (auto it = m_children.begin(); it != m_children.end(); ++it) {
            if (it->second == job) {
                m_children.erase(it);
                break;
            }
        }
        break;
    default:
        ReportError(GlobalErrorReporter, "不正なタスクです");
        break;
    }
    return S_OK;
}

void VeskJob::RemoveChildAt(std::multimap<int32_t, VeskJob*>::iterator it, bool quiet)
{
    VeskJob* child = it->second;
    // Only a live tree needs the detach hooks; the walk visits the subtree children-first, highest
    // priority first.
    if (GetRoot() != nullptr) {
        auto visit = quiet ? MakeMemberCallback(&VeskJob::VisitDetachQuiet, this)
                           : MakeMemberCallback(&VeskJob::VisitDetach, this);
        WalkPost(child, visit.Get());
    }
    // The walk may have changed the children (a hook can post requests, and
    // moves in the live tree apply at once): find the entry again.
    for (auto at = m_children.begin(); at != m_children.end(); ++at) {
        if (at->second != child)
            continue;
        m_children.erase(at);
        // Only a link that still names this job is cleared: a child moved
        // away meanwhile keeps its new parent.
        if (!quiet && child->m_parent == this) {
            child->m_parent = nullptr;
            child->m_priority = 0;
        }
        // Drops the reference this job held; if the entry had already left the map, nothing is
        // released here.
        child->Release();
        return;
    }
}

HRESULT VeskJob::Execute()
{
    // Run can itself queue this job's own removal in its parent, not changes in this job's
    // children.
    if (GetRoot() != nullptr)
        Run();
    do {
        // Taken only when there are requests: most frames have none, and
        // moving the containers costs allocations.
        std::unordered_map<VeskJob*, Task> removals;
        if (!m_removals.empty()) {
            removals = std::move(m_removals);
            m_removals.clear();
        }

        // Decide first, then remove: removal walks run hooks that may
        // change the children.
        std::vector<std::pair<VeskJob*, bool>> doomed; // job, quiet
        for (auto& entry : m_children) {
            VeskJob* child = entry.second;
            bool remove = false;
            bool quiet = false;
            // A non-persistent child whose only reference is this job's is dropped: AddRef takes
            // the count from 1 to 2, Release returns 1, so remove is set.
            if (!child->IsPersistent()) {
                child->AddRef();
                if (child->Release() == 1)
                    remove = true;
            }
            auto found = removals.find(child);
            if (found != removals.end()) {
                remove = true;
                quiet = found->second.kind == TaskRemoveQuiet;
                removals.erase(found);
            }
            if (remove)
                doomed.emplace_back(child, quiet);
        }
        for (auto& [child, quiet] : doomed) {
            // The extra reference keeps the child alive through RemoveChildAt's Release, so it can
            // only be destroyed at the Release below.
            child->AddRef();
            for (auto it = m_children.begin(); it != m_children.end(); ++it) {
                if (it->second == child) {
                    RemoveChildAt(it, quiet);
                    break;
                }
            }
            child->Release();
        }
        // Removal requests for jobs that are not children are discarded here.
        removals.clear();

        if (m_additions.empty())
            continue;
        std::deque<Task> additions = std::move(m_additions);
        m_additions.clear();
        for (Task& task : additions) {
            VeskJob* child = task.job;
            child->AddRef();
            child->SetParent(this, task.priority);
            // The multimap places a child after existing ones of equal priority, so equal
            // priorities keep their order of arrival.
            m_children.emplace(task.priority, child);
            if (GetRoot() != nullptr) {
                auto visit = task.kind == TaskAdd ? MakeMemberCallback(&VeskJob::VisitAttach, this)
                                                  : MakeMemberCallback(&VeskJob::VisitAttachQuiet, this);
                // The attach walk runs parent-first, so OnAttach of a job sees its root already
                // set.
                WalkPre(child, visit.Get());
            }
        }
    } while (!m_additions.empty() || !m_removals.empty());
    return S_OK;
}

HRESULT VeskJob::SetParent(VeskJob* parent, int32_t priority)
{
    m_parent = parent;
    m_priority = priority;
    return S_OK;
}

void VeskJob::WalkPre(VeskJob* job, IGCallbackProc_v1<VeskJob*>* visit)
{
    // The job is visited before its children, children in ascending priority, each from a snapshot
    // taken before they are walked.
    visit->Invoke(job);
    JobEnum handle = job->BeginChildren();
    while (VeskJob* child = job->NextChild(handle))
        WalkPre(child, visit);
    job->EndChildren(handle);
}

void VeskJob::WalkPost(VeskJob* job, IGCallbackProc_v1<VeskJob*>* visit)
{
    JobEnum handle = job->BeginChildrenReverse();
    while (VeskJob* child = job->NextChildReverse(handle))
        WalkPost(child, visit);
    job->EndChildrenReverse(handle);
    // The job is visited only after all its children, highest priority first.
    visit->Invoke(job);
}

void VeskJob::VisitAttach(VeskJob* job)
{
    // Each visited job gets the root of the job doing the attach, not of its direct parent.
    job->SetRoot(GetRoot());
    job->OnAttach();
}

void VeskJob::VisitAttachQuiet(VeskJob* job)
{
    job->SetRoot(GetRoot());
}

void VeskJob::VisitDetach(VeskJob* job)
{
    job->OnDetach();
    // With both of the two lowest flag bits set the job is treated as a VeskSpriteJob and erased.
    if ((job->GetFlags() & 3) == 3)
        static_cast<VeskSpriteJob*>(job)->Erase(true);
    // The root must stop naming a departing job as capture, focus or focus scope.
    if (VeskRootJob* root = job->GetRoot()) {
        if (root->GetCapture() == job)
            root->SetCapture(nullptr);
        if (root->GetFocus() == job)
            root->SetFocus(nullptr);
        if (root->GetFocusScope() == job)
            root->SetFocusScope(nullptr);
    }
    job->ClearRoot();
}

void VeskJob::VisitDetachQuiet(VeskJob* job)
{
    // The quiet form erases with false, skips OnDetach and leaves the root's capture and focus
    // alone.
    if ((job->GetFlags() & 3) == 3)
        static_cast<VeskSpriteJob*>(job)->Erase(false);
    job->ClearRoot();
}

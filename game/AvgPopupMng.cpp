/*
 * Queues notices and drives their layout each frame; the notices animate themselves. Add puts a
 * new notice on the root job and at the back of the queue. Update retires only the front notice,
 * starting its slide-out once its time is up and removing it once it has finished, and restacks
 * the queue when something has left or new notices are waiting.
 */
#include "game/AvgPopupMng.h"

#include "game/GameInstanceGuids.h"
#include "game/ShownTextObserver.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"

AvgPopupMng::AvgPopupMng() = default;

AvgPopupMng::~AvgPopupMng()
{
    // Takes the notices still attached off the root job so none outlives the manager there.
    for (auto& notice : m_queue)
        if (notice->HasParent())
            notice->Detach();
}

void AvgPopupMng::Add(const char* text, int32_t displayMs, int32_t priority)
{
    ref_ptr<AvgPopupWindow> notice(new AvgPopupWindow(text, displayMs));
    if (VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(INSTID_RootJob))
        root->AddChild(notice.Get(), priority);
    m_queue.push_back(notice);
}

void AvgPopupMng::Run()
{
    Update();
}

void AvgPopupMng::Update()
{
    bool removed = false;
    if (!m_queue.empty()) {
        AvgPopupWindow* first = m_queue.front().Get();
        // Only the front notice can leave, so later notices wait behind it even when their own
        // time has run out.
        if (first->IsDone() && first->GetPhase() == PopupShown) {
            first->BeginSlideOut();
        } else if (first->GetPhase() == PopupFinished) {
            if (first->HasParent())
                first->Detach();
            m_queue.pop_front();
            removed = true;
        }
    }
    // Restacks only when a notice was removed or one is still queued, which keeps shown notices
    // where they are otherwise.
    bool relayout = removed;
    for (auto& notice : m_queue)
        if (notice->GetPhase() == PopupQueued)
            relayout = true;
    if (!relayout)
        return;

    // Stacks from y 20 with a 10-pixel gap: heights 40 and 50 give y 20, 70 and 130. A sliding-out
    // front notice keeps its slot until it is removed.
    int32_t y = 20;
    for (auto& notice : m_queue) {
        if (notice->GetCurrentY() != y) {
            // Queued notices take the slot as their target, and shown ones off their slot start
            // moving to it; notices in other phases keep their target.
            if (notice->GetPhase() == PopupQueued) {
                notice->SetTarget(notice->GetCurrentY(), y);
            } else if (notice->GetPhase() == PopupShown) {
                notice->SetTarget(notice->GetCurrentY(), y);
                notice->SetPhase(PopupMoving);
            }
        }
        if (notice->GetPhase() == PopupQueued)
            notice->SetPhase(PopupFadingIn);
        y += notice->GetHeight() + 10;
    }
}

// Reports the text as shown before queuing it, so the report happens even when no manager is
// published.
void PostPopupNotice(const char* text, int32_t displayMs, int32_t priority)
{
    ReportShownText("notice", text);
    if (AvgPopupMng* mng = VeskIfSingleton<AvgPopupMng>::Get(GUID_AvgPopupMng))
        mng->Add(text, displayMs, priority);
}

// AvgPopupMng: the queue of notices. The application makes one at start-up,
// adds it to the root job and publishes it under GUID_AvgPopupMng; each
// frame it lets the first notice leave once its time is up and stacks the
// others from the top of the screen down.
#pragma once

#include <cstdint>
#include <list>

#include "game/AvgPopupWindow.h"
#include "kernel/VeskJob.h"

class AvgPopupMng : public VeskJob {
public:
    AvgPopupMng();
    ~AvgPopupMng() override;

    // A new notice on the root job at priority, at the end of the queue.
    void Add(const char* text, int32_t displayMs, int32_t priority);

    void Run() override;
    void Update();

    const std::list<ref_ptr<AvgPopupWindow>>& GetQueue() const { return m_queue; }

private:
    std::list<ref_ptr<AvgPopupWindow>> m_queue;
};

// Queues a notice with the published manager; nothing without one.
void PostPopupNotice(const char* text, int32_t displayMs, int32_t priority);

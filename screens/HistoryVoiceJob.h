// HistoryVoiceJob: plays the voices of one history page one after another
// with a voice manager of its own; leaving the tree stops them.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "director/VeskScVoiceMng.h"
#include "kernel/VeskJob.h"
#include "kernel/ref_ptr.h"

struct IGScPlayer;

class HistoryVoiceJob : public VeskJob {
public:
    explicit HistoryVoiceJob(IGScPlayer* player);

    // Queues every voice of the '|'-separated list (stopping what plays).
    void Start(const char* voices, const char* speakerKey, int volume);
    // Stops every voice at once (the queue stays).
    void Stop();

    void Run() override;
    void OnDetach() override;

    size_t GetQueueLength() const { return m_queue.size(); }
    VeskScVoiceMng* GetVoiceMng() { return m_voices.Get(); }

private:
    struct Entry {
        std::string voice;
        std::string speakerKey;
        int32_t volume;
    };
    std::deque<Entry> m_queue;
    ref_ptr<VeskScVoiceMng> m_voices;
};

// The pieces of a '|'-separated voice list, cut only between characters
// (a trail byte 0x7C of a double-byte character is no separator); an empty
// piece after a trailing '|' counts.
std::vector<std::string> SplitVoiceList(const char* voices);

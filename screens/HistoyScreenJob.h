// HistoyScreenJob: the game's history (backlog) screen. It shows one page
// of the history tree at a time, newest first, in a text window of its own
// with the history toolbar, moves by keys, wheel and toolbar, and replays a
// page's voices. AvgDirector::OpenHistory runs it (RunGameHistory) and reads
// its closing flag after every frame.
#pragma once

#include <cstdint>

#include "game/AvgTextWindow.h"
#include "kernel/VeskJob.h"
#include "kernel/ref_ptr.h"
#include "screens/HistoryVoiceJob.h"
#include "storage/IGCDBNode.h"

class AvgDirector;
struct IGScPlayer;

class HistoyScreenJob : public VeskJob {
public:
    HistoyScreenJob(IGScPlayer* player, IGCDBNode* history, AvgDirector* director);
    ~HistoyScreenJob() override;

    // Shows entry index in the window; a missing entry changes nothing.
    void ShowEntry(int index);
    // The entry of the current index, or null.
    IGCDBNode* GetCurrentEntry();

    void OnAttach() override;
    void Run() override;
    void OnDetach() override;

    bool IsClosing() const { return m_closing; }
    int32_t GetIndex() const { return m_index; }
    AVG_TextWindow* GetWindow() { return m_window.Get(); }
    HistoryVoiceJob* GetVoiceJob() { return m_voice.Get(); }

private:
    IGCDBNode* GameNode();

    IGScPlayer* m_player;
    ref_ptr<IGCDBNode> m_history;
    int32_t m_index = 0;
    int32_t m_count = 0;
    ref_ptr<AVG_TextWindow> m_window;
    bool m_closing = false;
    ref_ptr<IGCDBNode> m_input;
    ref_ptr<HistoryVoiceJob> m_voice;
};

// The whole game history screen for the director: opens it over the scene,
// runs it (replaying the pages' scenes when the configuration asks), closes
// it and puts the scene back. 0.
HRESULT RunGameHistory(AvgDirector* director, IGCDBNode* history);

/*
 * Plays a history page's voices in turn. Start empties the queue, stops any sound and queues each
 * piece of the '|' list; each Run then plays the next piece once the manager is silent.
 */
#include "screens/HistoryVoiceJob.h"

#include "director/SceneText.h"

std::vector<std::string> SplitVoiceList(const char* voices)
{
    return SplitAtCharacter(voices != nullptr ? voices : "", "|");
}

HistoryVoiceJob::HistoryVoiceJob(IGScPlayer* player) : m_voices(new VeskScVoiceMng(player)) {}

void HistoryVoiceJob::Start(const char* voices, const char* speakerKey, int volume)
{
    m_queue.clear();
    m_voices->StopAll(0);
    for (std::string& piece : SplitVoiceList(voices))
        m_queue.push_back(Entry{std::move(piece), speakerKey != nullptr ? speakerKey : "", volume});
}

void HistoryVoiceJob::Stop()
{
    m_voices->StopAll(0);
}

void HistoryVoiceJob::Run()
{
    // Plays one voice per call and none while one is still playing, so queued voices never
    // overlap.
    if (m_queue.empty() || m_voices->IsPlaying())
        return;
    const Entry entry = m_queue.front();
    m_queue.pop_front();
    m_voices->PlayVoice(entry.voice.c_str(), entry.speakerKey.c_str(), entry.volume);
    m_voices->PlayAll();
}

void HistoryVoiceJob::OnDetach()
{
    m_voices->StopAll(0);
}

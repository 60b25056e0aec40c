// Effect_Se: the sound-effect job of "se" with an id (once) and "se_loop"
// (looping): a cosine fade-in from -7000 to the entry's level, a cosine
// fade-out when the entry goes, and the playing sound's id published in the
// entry's "usr/ctrl_id" for the "se_auto_mute" job. Persistent: it finishes
// its fade-out after the director has let it go, then leaves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "director/VeskScEffect.h"
#include "kernel/VeskTimeCounter.h"

class Effect_Se : public VeskScEffect {
public:
    Effect_Se();
    ~Effect_Se() override;

    void Setup(IGCDBNode* entry, IGCDBNode* page) override;
    void OnAttach() override;
    void Run() override;
    void OnDetach() override;

    // The "se_stop" command's fade-out.
    void SetFadeOutTime(int32_t ms) { m_fadeOut = ms; }
    int32_t GetState() const { return m_clock->GetState(); }
    int32_t GetSoundId() const { return m_soundId; }
    int32_t GetFadeOutTime() const { return m_fadeOut; }
    // True once the job has left the tree (its sound is stopped).
    bool HasEnded() const override { return m_ended; }

private:
    void Configure(IGCDBNode* entry);
    void SetLevel(int32_t level);
    void PublishSoundId(int32_t id);

    std::string m_file;
    std::string m_id;
    int32_t m_target = 0;
    int32_t m_current = 0;
    int32_t m_fadeIn = 0;
    int32_t m_fadeOut = 1000;
    int32_t m_loop = 0;
    int32_t m_soundId = -1;
    std::unique_ptr<VeskTimeCounter> m_clock;
    bool m_stop = false;
    bool m_ended = false;
};

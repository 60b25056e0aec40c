// VeskScVoiceMng: the voices of one page, one stream per speaker, each at a
// level made of the reader's voice volume, the speaker's own volume step
// and the page's adjustment. The director keeps one for the text pages; the
// title, the configuration dialog and the history screens make their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "director/DirectorSeams.h"
#include "kernel/ref_ptr.h"
#include "sound/IGPcmStream.h"

struct IGPcmDevice;
struct IGScPlayer;

class VeskScVoiceMng : public IGScVoiceMng {
public:
    // device null: the published sound device at each PlayVoice.
    explicit VeskScVoiceMng(IGScPlayer* player, IGPcmDevice* device = nullptr);
    ~VeskScVoiceMng() override;

    // Stops what plays, opens one stream per entry of voices ("＠" joined,
    // under "voice/") at its level; nothing starts yet.
    void PlayVoice(const char* voices, const char* trueNames, int32_t adjustment) override;
    void PlayAll() override;
    bool IsPlaying() override;
    void StopAll(int32_t fadeMs) override;

    // The level of a voice of speaker (null: none) on this player's
    // configuration, with the adjustment.
    int32_t VoiceLevel(const char* speaker, int32_t adjustment);
    // The name tried first while "namemod/enable" is set.
    static std::string VariantPath(const std::string& path);
    size_t StreamCount() const { return m_streams.size(); }

private:
    std::vector<ref_ptr<IGPcmStream>> m_streams;
    IGScPlayer* m_player;
    IGPcmDevice* m_device;
};

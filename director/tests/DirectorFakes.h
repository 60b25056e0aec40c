// Fakes of the director's neighbours that the effect and stand libraries
// will provide, installed as the director's makers: a layer that shows its
// content (changes over a time are counted as fading until the time is
// over, then the new content stands), a recording stand manager, a voice
// manager whose playing the test sets, a music level job and a music
// manager that record, and a cross fade that mixes linearly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "director/DirectorSeams.h"
#include "graphics/IGBg.h"
#include "graphics/IGSceneFader.h"
#include "kernel/VeskTimeCounter.h"
#include "sound/IGMusicMng.h"
#include "storage/IGCDBNode.h"

// Keeps one shown content and at most one incoming one. A timed change adds the incoming sprite
// beside the old (order 1 against 0) and keeps both until its time is over or FinishFade is
// called; an untimed change swaps them at once.
class FakeScLayer final : public IGScLayer {
public:
    FakeScLayer() : m_clock(std::make_unique<VeskTimeCounter>()) { SetFlags(1); }
    HRESULT SetContent(VeskSprite* content, int32_t ms) override
    {
        // A change made during a fade first commits the pending one, so the earlier incoming
        // content becomes current before the new change is judged.
        FinishFade();
        ++setCount;
        lastMs = ms;
        // Setting the content already shown is counted in setCount and lastMs but changes nothing;
        // a null content never counts as the same.
        if (content != nullptr && content == m_content.Get())
            return S_OK;
        // The clock restarts at zero for each timed change; the old content stays attached until
        // FinishFade.
        if (ms > 0) {
            m_incoming = ref_ptr<VeskSprite>(content);
            m_changeMs = ms;
            m_clock->Set(0, 0);
            if (content != nullptr)
                AddChild(content, 1);
            return S_OK;
        }
        // With ms 0 or less the old content is detached and replaced at once; a null content
        // leaves the layer empty.
        if (m_content.IsValid())
            m_content->Detach();
        m_content = ref_ptr<VeskSprite>(content);
        if (content != nullptr)
            AddChild(content, 0);
        return S_OK;
    }
    HRESULT FinishFade() override
    {
        // No timed change is pending, so there is nothing to commit.
        if (m_changeMs == 0)
            return S_OK;
        if (m_content.IsValid())
            m_content->Detach();
        // The incoming content, possibly null, takes the place of the detached old one.
        m_content = m_incoming;
        m_incoming.Release();
        m_changeMs = 0;
        return S_OK;
    }
    // True only while a timed change is pending and its clock is below the change time.
    bool IsFading() override { return m_changeMs > 0 && m_clock->Get() < m_changeMs; }
    HRESULT SetPlaneInfo(const PlaneInfo& info) override
    {
        placement = info;
        return S_OK;
    }
    void Run() override
    {
        // Commits the change on the first Run after its time is over, so Content() switches then.
        if (m_changeMs > 0 && !IsFading())
            FinishFade();
    }
    VeskSprite* Content() { return m_content.Get(); }

    int32_t setCount = 0;
    // -1 until SetContent is first called.
    int32_t lastMs = -1;
    PlaneInfo placement;

private:
    ref_ptr<VeskSprite> m_content;
    ref_ptr<VeskSprite> m_incoming;
    int32_t m_changeMs = 0;
    std::unique_ptr<VeskTimeCounter> m_clock;
};

class FakeStandMng final : public IGScStandMng {
public:
    void Reset() override { log.push_back("Reset"); }
    void Clear() override { log.push_back("Clear"); }
    void HideStands(bool hide) override { log.push_back(hide ? "HideStands(1)" : "HideStands(0)"); }
    void ClearUsed() override {}
    // Logged as SetStand(slot,fadeMs), e.g. SetStand(2,300); the sprite and node are not recorded.
    void SetStand(VeskSprite*, int32_t slot, int32_t fadeMs, IGCDBNode*) override
    {
        log.push_back("SetStand(" + std::to_string(slot) + "," + std::to_string(fadeMs) + ")");
    }
    void MarkUsed(const char* name) override { log.push_back(std::string("MarkUsed(") + name + ")"); }
    void MarkLeaving() override {}
    void ResetCompare() override {}
    void CompareStand(int32_t, IGCDBNode*) override {}
    bool IsChanged() override { return changed; }
    IGScLayer* GetStandLayer(int32_t slot) override
    {
        // Every asked slot is recorded; only slot 3 answers, with standLayer, which may be null.
        asked.push_back(slot);
        return slot == 3 ? standLayer : nullptr;
    }
    void ResetMoveMode() override {}
    void CheckSceneMode(IGCDBNode*, IGCDBNode*) override {}
    void ApplyMoves() override {}
    void FinishMoves(int32_t) override {}
    bool HasMoves() override { return false; }
    int32_t GetWaitLevel() override { return waitLevel; }
    void SetWaitLevel(int32_t level) override { waitLevel = level; }

    std::vector<std::string> log;
    std::vector<int32_t> asked;
    IGScLayer* standLayer = nullptr;
    bool changed = false;
    int32_t waitLevel = 0;
};

class FakeVoiceMng final : public IGScVoiceMng {
public:
    // Keeps the first argument as passed; playing stays as the test set it until StopAll clears
    // it.
    void PlayVoice(const char* voices, const char*, int32_t) override { played.push_back(voices); }
    void PlayAll() override {}
    bool IsPlaying() override { return playing; }
    void StopAll(int32_t) override { playing = false; }
    std::vector<std::string> played;
    bool playing = false;
};

class FakeMusicLevel final : public IGScMusicLevel {
public:
    HRESULT StartRamp(int32_t from, int32_t to, int32_t ms) override
    {
        // Logged as from>to/ms, e.g. 0>100/500.
        ramps.push_back(std::to_string(from) + ">" + std::to_string(to) + "/" + std::to_string(ms));
        return S_OK;
    }
    HRESULT FinishRamp() override { return S_OK; }
    std::vector<std::string> ramps;
};

class FakeMusicMng final : public VeskCountWord<FakeMusicMng, IGMusicMng> {
public:
    HRESULT Init(IGPcmDevice*) override { return S_OK; }
    HRESULT Uninit() override { return S_OK; }
    HRESULT GetDevice(IGPcmDevice** out) override
    {
        *out = nullptr;
        return S_OK;
    }
    HRESULT Register(const char*, const char*) override { return S_OK; }
    HRESULT PlayStream(IGStream*, bool, int32_t, int32_t, int32_t) override { return S_OK; }
    bool IsPlaying() override { return false; }
    HRESULT SetEnable(bool) override { return S_OK; }
    HRESULT SetSubVolume(int32_t) override { return S_OK; }
    bool GetEnable() override { return true; }
    int32_t GetSubVolume() override { return 0; }
    HRESULT Update() override { return S_OK; }
    int32_t GetPosition() override { return 0; }
    HRESULT GetLevel(PcmLevelInfo*) override { return S_OK; }
    int32_t GetLength() override { return 0; }
    HRESULT Play(const char*, bool, int32_t, int32_t, int32_t) override { return S_OK; }
    HRESULT PlayFile(const char* name, bool loop, int32_t fadeIn, int32_t fadeOut, int32_t start) override
    {
        // Logged with every argument, e.g. PlayFile(bgm,1,500,0,0) for a looping file with a
        // fade-in of 500.
        log.push_back(std::string("PlayFile(") + name + "," + (loop ? "1" : "0") + "," + std::to_string(fadeIn) + "," +
                      std::to_string(fadeOut) + "," + std::to_string(start) + ")");
        return S_OK;
    }
    HRESULT Stop(int32_t fadeOut) override
    {
        log.push_back("Stop(" + std::to_string(fadeOut) + ")");
        return S_OK;
    }
    HRESULT SetVolume(int32_t volume) override
    {
        // Only the volume is kept; the other setters accept and forget their values.
        this->volume = volume;
        return S_OK;
    }
    int32_t GetVolume() override { return volume; }
    std::vector<std::string> log;
    int32_t volume = 0;
};

// old * (1 - t) + new * t per channel, t the elapsed share.
class FakeCrossFade final : public VeskCountWord<FakeCrossFade, IGFaderPlugin> {
public:
    int32_t GetCaps() override { return 0x1001; }
    HRESULT Begin(int32_t, IGBg* old) override
    {
        // Begin always replaces the old image, even with null; BeginEx keeps the previous one when
        // given null.
        m_old = ref_ptr<IGBg>(old);
        return S_OK;
    }
    HRESULT BeginEx(int32_t, IGBg* old, IGBg*) override
    {
        if (old != nullptr)
            m_old = ref_ptr<IGBg>(old);
        return S_OK;
    }
    HRESULT Update(int32_t ms, int32_t elapsed, IGBg*) override
    {
        // The elapsed share of the time: 250 of 1000 ms gives 0.25; a time of 0 or less counts as
        // finished, 1.0.
        m_share = ms > 0 ? double(elapsed) / double(ms) : 1.0;
        return S_OK;
    }
    HRESULT End() override { return S_OK; }
    HRESULT Draw(IGBg* destination, const RECT* area, IGBg* now) override
    {
        // Without an old image or a new one, it falls back to a plain copy of now over area.
        if (!m_old.IsValid() || now == nullptr)
            return destination->Blt(now, 0, 0, 255, nullptr, nullptr, area, BltNormal);
        // area is read directly here, so mixing needs a non-null rectangle; only pixels inside it
        // are written.
        const RECT r = *area;
        uint32_t* const* out = destination->GetRowTable();
        uint32_t* const* a = m_old->GetRowTable();
        uint32_t* const* b = now->GetRowTable();
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) {
                uint32_t mixed = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    const double va = (a[y][x] >> shift) & 0xFF, vb = (b[y][x] >> shift) & 0xFF;
                    // Each of the three colour bytes mixes linearly and truncates: old 0 and new
                    // 255 at share 0.25 give 63.75, so 63; the alpha byte is then forced to 0xFF.
                    mixed |= uint32_t(va * (1.0 - m_share) + vb * m_share) << shift;
                }
                out[y][x] = mixed | 0xFF000000u;
            }
        return S_OK;
    }

private:
    ref_ptr<IGBg> m_old;
    double m_share = 0;
};

// The fakes a test uses, made by the director through its makers.
struct InstalledFakes {
    // Each maker call replaces its field, so stands, voices and musicLevel hold only the latest
    // made, while layers keeps every layer in the order made.
    ref_ptr<FakeStandMng> stands;
    ref_ptr<FakeVoiceMng> voices;
    ref_ptr<FakeMusicLevel> musicLevel;
    std::vector<ref_ptr<FakeScLayer>> layers;
};

// Fills the director's makers with the fakes; the returned record sees
// what was made. RemoveFakeSeams empties the makers again.
inline std::shared_ptr<InstalledFakes> InstallFakeSeams()
{
    // The makers capture the shared record, so it lives as long as they or the test hold it.
    auto fakes = std::make_shared<InstalledFakes>();
    DirectorSeams& seams = GetDirectorSeams();
    seams.makeLayer = [fakes]() {
        ref_ptr<FakeScLayer> layer(new FakeScLayer());
        fakes->layers.push_back(layer);
        return ref_ptr<IGScLayer>(layer);
    };
    seams.makeStandMng = [fakes](IGScPlayer*) {
        fakes->stands = ref_ptr<FakeStandMng>(new FakeStandMng());
        return ref_ptr<IGScStandMng>(fakes->stands);
    };
    seams.makeVoiceMng = [fakes](IGScPlayer*) {
        fakes->voices = ref_ptr<FakeVoiceMng>(new FakeVoiceMng());
        return ref_ptr<IGScVoiceMng>(fakes->voices);
    };
    seams.makeMusicLevel = [fakes]() {
        fakes->musicLevel = ref_ptr<FakeMusicLevel>(new FakeMusicLevel());
        return ref_ptr<IGScMusicLevel>(fakes->musicLevel);
    };
    // The argument is ignored and each call makes a fresh cross fade.
    seams.makeCrossFade = [](int32_t) { return ref_ptr<IGFaderPlugin>(new FakeCrossFade()); };
    return fakes;
}

inline void RemoveFakeSeams()
{
    // Assigning a default DirectorSeams drops every maker, and with them their captured references
    // to the record.
    GetDirectorSeams() = DirectorSeams();
}

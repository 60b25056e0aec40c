// Fakes of the services the scenario player drives outside a real program:
// the sound device and the two sound managers (volumes and stops
// recorded), the display (a mode that tests set, mode requests recorded)
// the mouse (buttons set by the test; hide delays and moves recorded) and
// a still system counter. ScopedService publishes a
// fake under its instance GUID for one test and withdraws it afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/IGDisplay.h"
#include "kernel/IGCounter.h"
#include "kernel/IGMouse.h"
#include "kernel/IUnknown.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskResult.h"
#include "sound/IGMusicMng.h"
#include "sound/IGPcmDevice.h"
#include "sound/IGSeMng.h"

// Publishes an object under a GUID through VeskIfSingleton<I> while the scope lasts. The
// destructor sets the entry to null rather than putting back what was there before, so if two of
// these for the same GUID are nested, the entry is left empty once the inner one ends.
template <class I>
class ScopedService {
public:
    // The GUID is kept so that the destructor withdraws the object under the same GUID that the
    // constructor used.
    ScopedService(const GUID& id, I* object) : m_id(id) { VeskIfSingleton<I>::Set(id, object); }
    ~ScopedService() { VeskIfSingleton<I>::Set(m_id, nullptr); }
    // Copying is deleted because each copy would withdraw the service again when destroyed, which
    // could empty the entry after another scope had published its own object.
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;

private:
    GUID m_id;
};

// Publishes an object under an instance GUID with the interface manager
// itself (for services found without a VeskIfSingleton, such as the font
// maker of the text sprites) and withdraws it afterwards.
class ScopedInstance {
public:
    // Does the same as ScopedService, but goes through the interface manager, so that manager must
    // already exist when the constructor or destructor runs.
    ScopedInstance(const GUID& id, IUnknown* object) : m_id(id) { GetInterfaceMng()->SetInstance(id, object); }
    ~ScopedInstance() { GetInterfaceMng()->SetInstance(m_id, nullptr); }
    ScopedInstance(const ScopedInstance&) = delete;
    ScopedInstance& operator=(const ScopedInstance&) = delete;

private:
    GUID m_id;
};

// Only the volume is kept. Every way of making a sound buffer returns VESK_E_FAIL, so any code
// that tries to create PCM memory, streams or buffers sees a failure.
class FakePcmDevice final : public VeskCounterMember<FakePcmDevice, IGPcmDevice> {
public:
    HRESULT Init(IGWindow*) override { return S_OK; }
    HRESULT Uninit() override { return S_OK; }
    HRESULT SetPrimaryFormat(int32_t, int32_t, int32_t) override { return S_OK; }
    // Stores the last level given, and GetVolume hands it back, so a test reads exactly what the
    // player set most recently.
    HRESULT SetVolume(int32_t v) override
    {
        volume = v;
        return S_OK;
    }
    int32_t GetVolume() override { return volume; }
    HRESULT CreatePcmMem(IGPcmMem**) override { return VESK_E_FAIL; }
    HRESULT CreatePcmStream(IGPcmStream**) override { return VESK_E_FAIL; }
    HRESULT CreateSoundBuffer(DSBUFFERDESC*, IDirectSoundBuffer**) override { return VESK_E_FAIL; }
    VeskRootJob* GetRootJob() override { return nullptr; }

    int32_t volume = 12345;  // never a level the player sets
};

// Records the volume and every Stop request; play calls succeed without playing anything, and
// IsPlaying is always false.
class FakeMusicMng final : public VeskCounterMember<FakeMusicMng, IGMusicMng> {
public:
    HRESULT Init(IGPcmDevice*) override { return S_OK; }
    HRESULT Uninit() override { return S_OK; }
    HRESULT GetDevice(IGPcmDevice**) override { return VESK_E_FAIL; }
    HRESULT Register(const char*, const char*) override { return S_OK; }
    HRESULT Play(const char*, bool, int32_t, int32_t, int32_t) override { return S_OK; }
    HRESULT PlayStream(IGStream*, bool, int32_t, int32_t, int32_t) override { return S_OK; }
    HRESULT PlayFile(const char*, bool, int32_t, int32_t, int32_t) override { return S_OK; }
    // Each call adds its fade-out value to the end of stops, so calls of Stop(500) and then
    // Stop(0) leave stops as {500, 0}.
    HRESULT Stop(int32_t fadeOut) override
    {
        stops.push_back(fadeOut);
        return S_OK;
    }
    bool IsPlaying() override { return false; }
    HRESULT SetEnable(bool) override { return S_OK; }
    HRESULT SetVolume(int32_t v) override
    {
        volume = v;
        return S_OK;
    }
    HRESULT SetSubVolume(int32_t) override { return S_OK; }
    bool GetEnable() override { return true; }
    int32_t GetVolume() override { return volume; }
    int32_t GetSubVolume() override { return 0; }
    HRESULT Update() override { return S_OK; }
    int32_t GetPosition() override { return 0; }
    HRESULT GetLevel(PcmLevelInfo*) override { return VESK_E_FAIL; }
    int32_t GetLength() override { return 0; }

    int32_t volume = 12345;
    std::vector<int32_t> stops;
};

// Only the volume is kept; play, stop and registration calls report success and do nothing, and no
// sound ever counts as playing.
class FakeSeMng final : public VeskCounterMember<FakeSeMng, IGSeMng> {
public:
    HRESULT Init(IGPcmDevice*) override { return S_OK; }
    HRESULT Uninit() override { return S_OK; }
    HRESULT GetDevice(IGPcmDevice**) override { return VESK_E_FAIL; }
    HRESULT Register(int32_t, const char*, int32_t) override { return S_OK; }
    HRESULT Update() override { return S_OK; }
    HRESULT PlayFile(const char*, bool, int32_t*) override { return S_OK; }
    HRESULT Play(int32_t, bool, int32_t*) override { return S_OK; }
    HRESULT Stop(int32_t) override { return S_OK; }
    bool IsPlaying(int32_t) override { return false; }
    HRESULT StopRegistered(int32_t) override { return S_OK; }
    bool IsRegisteredPlaying(int32_t) override { return false; }
    HRESULT StopAll() override { return S_OK; }
    HRESULT SetEnable(bool) override { return S_OK; }
    HRESULT SetVolume(int32_t v) override
    {
        volume = v;
        return S_OK;
    }
    HRESULT SetDefaultVolume(int32_t) override { return S_OK; }
    bool GetEnable() override { return true; }
    int32_t GetVolume() override { return volume; }
    int32_t GetDefaultVolume() override { return 0; }
    HRESULT SetPlayVolume(int32_t, int32_t) override { return S_OK; }
    int32_t GetPlayVolume(int32_t) override { return 0; }
    HRESULT SetPlayPan(int32_t, int32_t) override { return S_OK; }
    HRESULT Reserved(int32_t) override { return S_OK; }

    int32_t volume = 12345;
};

// GetMode reports the mode held in the public fields, which tests set directly. SetMode only
// records the request and never changes those fields.
class FakeDisplay final : public VeskCounterMember<FakeDisplay, IGDisplay> {
public:
    HRESULT Init(IGWindow*, int, int, int, bool, int, int, int, int) override { return S_OK; }
    HRESULT Term() override { return S_OK; }
    // Writes the request as width x height x depth plus the screen kind. For example,
    // SetMode(1024, 768, 32, true) records "1024x768x32 full", and a later GetMode still returns
    // 800x600x32 windowed.
    HRESULT SetMode(int w, int h, int d, bool full) override
    {
        requests.push_back(std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(d) +
                           (full ? " full" : " window"));
        return S_OK;
    }
    HRESULT SetLogicalSize(int, int, int) override { return S_OK; }
    HRESULT SetSourceRect(const RECT*) override { return S_OK; }
    HRESULT GetSourceRect(RECT*) override { return S_OK; }
    // Each part of the mode is written only when its pointer is not null, so a caller can ask for
    // just some of the values.
    HRESULT GetMode(int* w, int* h, int* d, bool* full) override
    {
        if (w)
            *w = width;
        if (h)
            *h = height;
        if (d)
            *d = depth;
        if (full)
            *full = fullScreen;
        return S_OK;
    }
    HRESULT GetLogicalSize(int*, int*, int*) override { return S_OK; }
    HRESULT Invalidate(const RECT*) override { return S_OK; }
    IGWindow* GetWindow() override { return nullptr; }
    HRESULT CaptureScreen(IGBg*) override { return VESK_E_FAIL; }
    HRESULT Frame(bool) override { return S_OK; }
    VeskRootJob* GetRootJob() override { return nullptr; }
    IGDrawTarget* GetDrawTarget() override { return nullptr; }
    IGSceneFader* GetSceneFader() override { return nullptr; }

    int width = 800;
    int height = 600;
    int depth = 32;
    bool fullScreen = false;
    std::vector<std::string> requests;
};

// A system counter that stands still at one time.
class FakeCounter final : public VeskCounterMember<FakeCounter, IGCounter> {
public:
    // Time moves only when a test calls Reset or writes time directly. GetTime and Tick both
    // return the held value, and GetDelta is always 0.
    HRESULT Reset(uint32_t t) override
    {
        time = t;
        return S_OK;
    }
    uint32_t GetTime() override { return time; }
    uint32_t GetDelta() override { return 0; }
    void SetPause(bool) override {}
    bool IsPaused() override { return false; }
    uint32_t Tick() override { return time; }

    uint32_t time = 1000;
};

// Button states come from the buttons array, which tests fill. Cursor moves, hide delays and wake
// calls are recorded in the order they happen.
class FakeMouse final : public VeskCounterMember<FakeMouse, IGMouse> {
public:
    HRESULT SetWindow(IGWindow*) override { return S_OK; }
    bool SetOwnedGdiObject(HGDIOBJ) override { return false; }
    void SetUserFlag(bool) override {}
    bool GetSecondFlag() override { return false; }
    bool GetUserFlag() override { return false; }
    void MoveTo(int32_t x, int32_t y, bool smooth) override
    {
        // A call of MoveTo(10, 20, true) records "10,20 smooth", while a call without smoothing
        // records just "10,20".
        moves.push_back(std::to_string(x) + "," + std::to_string(y) + (smooth ? " smooth" : ""));
    }
    void MarkButtonsTaken() override {}
    // Only buttons 0 to 2 index the array; any other button number reads as 0 instead of reading
    // past its end.
    uint32_t GetButtonState(uint32_t button) override { return button < 3 ? buttons[button] : 0; }
    int32_t GetWheelDelta() override { return 0; }
    // Returns the address of a member that always stays at (0, 0), so the pointer is valid for as
    // long as the fake exists.
    const POINT* GetPosition() override { return &m_point; }
    bool HasMoved() override { return false; }
    void ForceMoved() override {}
    // Each delay in milliseconds is added to hideDelays, so a test can check both how many were
    // set and in what order.
    void SetHideDelay(int32_t ms) override { hideDelays.push_back(ms); }
    void WakeCursor() override { ++wakes; }
    void UpdateFrame(bool) override {}
    void DisableMapping() override {}
    void SetMapping(const RECT*, const RECT*) override {}

    // The state reported for buttons 0, 1 and 2 in turn; all start at 0, meaning not pressed.
    uint32_t buttons[3] = {0, 0, 0};
    std::vector<int32_t> hideDelays;
    std::vector<std::string> moves;
    int32_t wakes = 0;

private:
    POINT m_point{0, 0};
};

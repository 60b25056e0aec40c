// VeskPcmDevice: the program's one sound device. It owns the output and the
// primary buffer, makes memory and streamed sounds (null sounds when there
// is no output), keeps the master level every sound combines with, and
// feeds the playing streams: a 50 ms window timer on the main window runs
// one pass of its private root job, under which each stream's feeding job
// runs. Made by the application shell, published as a singleton.
#pragma once

#include <cstdint>
#include <map>

#include "kernel/IGWindow.h"
#include "kernel/VeskRootJob.h"
#include "kernel/ref_ptr.h"
#include "sound/DsRef.h"
#include "sound/IGPcmBase.h"
#include "sound/IGPcmDevice.h"

class VeskPcmDevice : public VeskCountWord<VeskPcmDevice, IGPcmDevice> {
public:
    VeskPcmDevice();
    ~VeskPcmDevice() override;

    HRESULT Init(IGWindow* window) override;
    HRESULT Uninit() override;
    HRESULT SetPrimaryFormat(int32_t bits, int32_t rate, int32_t channels) override;
    HRESULT SetVolume(int32_t volume) override;
    int32_t GetVolume() override { return m_masterVolume; }
    HRESULT CreatePcmMem(IGPcmMem** out) override;
    HRESULT CreatePcmStream(IGPcmStream** out) override;
    HRESULT CreateSoundBuffer(DSBUFFERDESC* desc, IDirectSoundBuffer** out) override;
    VeskRootJob* GetRootJob() override { return m_rootJob.Get(); }

    // Called by a sound's destructor.
    void RemoveSound(IGPcmBase* sound);

    // For tests.
    size_t LiveSoundCountForTesting() const { return m_sounds.size(); }
    bool HasOutputForTesting() const { return bool(m_directSound); }

private:
    LRESULT OnTimerMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, VeskWindowCallbackInfo& info);

    ref_ptr<IGWindow> m_window;
    DsRef<IDirectSound> m_directSound;
    DsRef<IDirectSoundBuffer> m_primary;
    ref_ptr<WindowMessageCallback> m_callback;
    uint32_t m_timer = 0;
    int32_t m_masterVolume = 0;
    std::map<IGPcmBase*, IGPcmBase*> m_sounds;
    ref_ptr<VeskRootJob> m_rootJob;
};

// Adds the sound classes to the engine factory table.
void AddSoundFactoryRows();

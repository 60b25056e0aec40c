// DirectorHarness: the headless stage of the director's tests and
// benchmarks. It installs an application whose frame pump advances a
// counter by a fixed step, applies the injected input and composes the real
// root job into a real 800 x 600 target with the real scene fader; the
// display, root job, input and mouse are published as the engine's
// services. Images come from a temporary folder searched as the game's own.
// The frame after any pump can be read back.
//
// One harness at a time; it withdraws everything it published when it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "director/harness/HarnessDevices.h"
#include "kernel/IGApp.h"

class DirectorHarness;
class ManualClock;
struct IGPcmDevice;
struct IGMusicMng;

class HarnessApp final : public VeskCountWord<HarnessApp, IGApp> {
public:
    explicit HarnessApp(DirectorHarness* harness) : m_harness(harness) {}
    int32_t Run() override { return 0; }
    bool IsRunning() override { return true; }
    bool IsActive() override { return true; }
    void PumpFrame() override;
    void Quit(int32_t) override { quitRequested = true; }
    void SetAppFlag(bool flag) override { m_flag = flag; }
    bool GetAppFlag() override { return m_flag; }
    void InitInstance() override {}
    void ExitInstance() override {}
    void MainJob() override {}
    void SetCommandLine(const std::string&) override {}

    bool quitRequested = false;

private:
    DirectorHarness* m_harness;
    bool m_flag = false;
};

class DirectorHarness {
public:
    // stepMs: the counter's advance per frame; width and height: the
    // stage's (the fuzz harnesses take a small one).
    explicit DirectorHarness(int32_t stepMs = 25, int32_t width = 800, int32_t height = 600);
    ~DirectorHarness();
    DirectorHarness(const DirectorHarness&) = delete;
    DirectorHarness& operator=(const DirectorHarness&) = delete;

    // One frame through the current application (as the engine pumps).
    void PumpFrame();
    void PumpFrames(int32_t count);

    // The composed frame (800 x 600 unless made smaller, 32-bit), valid
    // until the next pump.
    IGBg* Frame();
    // The pixel at (x, y) of the last frame, alpha byte cleared.
    uint32_t PixelAt(int32_t x, int32_t y);

    VeskRootJob* Root() { return m_display->GetRootJob(); }
    IGSceneFader* Fader() { return m_display->GetSceneFader(); }
    // Puts a fader in the real one's place for the display's users (null:
    // the real one); RealFader stays the display's own.
    void SetSceneFader(IGSceneFader* fader) { m_display->SetSceneFader(fader); }
    IGSceneFader* RealFader() { return m_display->GetRealSceneFader(); }
    HarnessInput& Input() { return *m_input.Get(); }
    HarnessDisplay& Display() { return *m_display.Get(); }
    HarnessMouse& Mouse() { return *m_mouse.Get(); }
    HarnessApp& App() { return *m_app.Get(); }

    // The counter's time (ms) and the step.
    uint32_t Now() const { return m_counter->time; }
    int32_t Step() const { return m_step; }
    void SetStep(int32_t ms) { m_step = ms; }
    int32_t FrameCount() const { return m_frames; }

    // Called at the start of every frame, before the tree runs (frame 1 is
    // the first); may inject input or throw VeskAppQuitException.
    std::function<void(int32_t frame)> onFrame;
    // From this frame number on the pump throws VeskAppQuitException (0:
    // never).
    int32_t quitAtFrame = 0;

    // The temporary folder images and scripts are read from (made on
    // construction, removed afterwards; searched under "pic", "voice",
    // "music", "se" and as the game's folder).
    const std::string& DataFolder() const { return m_folder; }
    // Writes a file into the data folder ('/' separated relative path).
    bool WriteDataFile(const std::string& relative, const void* data, size_t size);

    // Sound on the hand-pulled mixer: a sound device without a machine
    // device and a music manager, published as the engine's. Each frame then
    // runs the manager, the device's feeding pass, moves the given manual
    // platform clock by the step and pulls that much output. False when the
    // device cannot start.
    bool EnableSound(ManualClock* clock);
    IGMusicMng* Music() { return m_music.Get(); }
    // The sound device of EnableSound (null before).
    IGPcmDevice* Device() { return m_device.Get(); }
    // The stereo 16-bit samples pulled in the last frame.
    const std::vector<int16_t>& LastSamples() const { return m_samples; }

private:
    friend class HarnessApp;
    void DoFrame();

    int32_t m_step;
    int32_t m_frames = 0;
    std::string m_folder;
    ref_ptr<HarnessCounter> m_counter;
    ref_ptr<HarnessDisplay> m_display;
    ref_ptr<HarnessInput> m_input;
    ref_ptr<HarnessMouse> m_mouse;
    ref_ptr<HarnessApp> m_app;
    ManualClock* m_soundClock = nullptr;
    ref_ptr<IGPcmDevice> m_device;
    ref_ptr<IGMusicMng> m_music;
    std::vector<int16_t> m_samples;
};

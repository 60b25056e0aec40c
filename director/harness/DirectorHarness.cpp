/*
 * Builds a headless stage for the director. A hand-moved counter and the harness display, input
 * and mouse are published as engine singletons. A temporary folder under the working folder
 * becomes the search path of each data key, and an application is made current whose pump calls
 * back into DoFrame. Each DoFrame advances the counter, fixes the frame's input, runs onFrame,
 * checks for quit and updates the job tree; after EnableSound it also pulls one step of samples.
 * The destructor withdraws what was published, in reverse, and removes the folder.
 */
#include "director/harness/DirectorHarness.h"

#include "graphics/IGBgMng.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/Files.h"
#include "platform/null/ManualClock.h"
#include "platform/null/PulledSound.h"
#include "sound/IGMusicMng.h"
#include "sound/IGPcmDevice.h"
#include "sound/VeskMusicMng.h"
#include "storage/IGStreamMng.h"

namespace {
// Folders under the data folder that the game's paths begin with.
const char* const kDataKeys[] = {"pic", "voice", "music", "scenario", "sound", "se"};
} // namespace

// The engine's pump lands here and goes straight on to the harness's private DoFrame, which this
// class reaches as a friend.
void HarnessApp::PumpFrame()
{
    m_harness->DoFrame();
}

DirectorHarness::DirectorHarness(int32_t stepMs, int32_t width, int32_t height) : m_step(stepMs)
{
    m_counter = ref_ptr<HarnessCounter>(new HarnessCounter());
    m_counter->time = 1000;
    VeskIfSingleton<IGCounter>::Set(INSTID_SystemCounter, m_counter.Get());

    m_display = ref_ptr<HarnessDisplay>(new HarnessDisplay(width, height));
    m_input = ref_ptr<HarnessInput>(new HarnessInput());
    m_mouse = ref_ptr<HarnessMouse>(new HarnessMouse());
    // The root job gets the harness's mouse and input directly, besides their publication as
    // services below.
    m_display->GetRootJob()->SetInputDevices(m_mouse.Get(), m_input.Get());
    VeskIfSingleton<IGDisplay>::Set(INSTID_Display, m_display.Get());
    VeskIfSingleton<VeskRootJob>::Set(INSTID_RootJob, m_display->GetRootJob());
    VeskIfSingleton<IGInput>::Set(INSTID_Input, m_input.Get());
    VeskIfSingleton<IGMouse>::Set(INSTID_Mouse, m_mouse.Get());

    // The data folder lies below the working folder, so that the game's
    // relative paths reach it.
    const std::string made = FileMakeTempFolder(".");
    if (!made.empty()) {
        // Only the last path part is kept, so the folder is named relative to the working folder:
        // ./tmpabc becomes tmpabc/ (with no slash, npos + 1 wraps to 0 and the whole name stays).
        // If no folder could be made, m_folder stays empty, WriteDataFile refuses and the
        // destructor removes nothing.
        m_folder = made.substr(made.rfind('/') + 1) + "/";
        // Each key maps to its own subfolder, e.g. pic to tmpabc/pic/; the stream manager is
        // created here if none exists yet.
        if (IGStreamMng* streams = VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng))
            for (const char* key : kDataKeys)
                streams->SetSearchPath(key, (m_folder + key + "/").c_str());
    }
    ref_ptr<IGBgMng> images;
    // The image manager is published only when it could be made.
    if (SUCCEEDED(CreateInstance(CLSID_VeskBgMng, &images)) && images.IsValid())
        VeskIfSingleton<IGBgMng>::Set(INSTID_ImageMng, images.Get());

    m_app = ref_ptr<HarnessApp>(new HarnessApp(this));
    // Made current so that PumpFrame, which goes through GetCurrentApp, reaches DoFrame.
    SetCurrentApp(m_app.Get());
    // The root job draws its first frame, so that a frame exists to read.
    m_display->Frame(true);
}

DirectorHarness::~DirectorHarness()
{
    // The app goes first so no pump reaches a half-dismantled harness; music is unpublished before
    // its Uninit, and the output mode returns to Device only when EnableSound had switched it.
    SetCurrentApp(nullptr);
    if (m_music.IsValid()) {
        VeskIfSingleton<IGMusicMng>::Set(INSTID_MusicMng, nullptr);
        m_music->Uninit();
        m_music.Release();
    }
    if (m_device.IsValid()) {
        m_device->Uninit();
        m_device.Release();
        SetSoundOutputForTesting(SoundOutput::Device);
    }
    // The display drops its jobs and clears their input devices before the input and mouse
    // services are withdrawn; the image cache is emptied while its manager is still published.
    m_display->Shutdown();
    if (IGBgMng* images = VeskIfSingleton<IGBgMng>::Get(INSTID_ImageMng))
        images->ClearCache();
    VeskIfSingleton<IGBgMng>::Set(INSTID_ImageMng, nullptr);
    VeskIfSingleton<IGMouse>::Set(INSTID_Mouse, nullptr);
    VeskIfSingleton<IGInput>::Set(INSTID_Input, nullptr);
    VeskIfSingleton<VeskRootJob>::Set(INSTID_RootJob, nullptr);
    VeskIfSingleton<IGDisplay>::Set(INSTID_Display, nullptr);
    VeskIfSingleton<IGCounter>::Set(INSTID_SystemCounter, nullptr);
    if (!m_folder.empty())
        FileRemoveTree(m_folder.c_str());
}

void DirectorHarness::PumpFrame()
{
    // Pumps whichever application is current, so a test that installs its own app drives that one;
    // with none, nothing happens.
    if (IGApp* app = GetCurrentApp())
        app->PumpFrame();
}

void DirectorHarness::PumpFrames(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        PumpFrame();
}

void DirectorHarness::DoFrame()
{
    // m_frames rises first, so onFrame sees 1 on the first frame and quitAtFrame compares against
    // the frame being run: with quitAtFrame 3, frames 1 and 2 draw and frame 3 throws before
    // drawing.
    ++m_frames;
    m_counter->delta = uint32_t(m_step);
    m_counter->time += uint32_t(m_step);
    // Input states are fixed before onFrame runs: a Tap or Hold made inside onFrame shows only in
    // the next frame, while SetState there shows in this one.
    m_input->BeginFrame();
    if (onFrame)
        onFrame(m_frames);
    if (m_app->quitRequested || (quitAtFrame > 0 && m_frames >= quitAtFrame))
        throw VeskAppQuitException();
    m_display->Frame(true);
    if (m_device.IsValid()) {
        m_music->Update();
        if (VeskRootJob* feeder = m_device->GetRootJob())
            feeder->UpdateFrame();
        m_soundClock->AdvanceMilliseconds(m_step);
        // 44.1 sample frames per millisecond, truncated: the default 25 ms step gives 11025 / 10 =
        // 1102 frames, 2204 interleaved values.
        const uint32_t frames = uint32_t(m_step) * 441 / 10;
        m_samples.assign(size_t(frames) * 2, 0);
        PullSoundFrames(m_samples.data(), frames);
    }
}

bool DirectorHarness::EnableSound(ManualClock* clock)
{
    // A null clock or a second call is refused without touching the output mode.
    if (clock == nullptr || m_device.IsValid())
        return false;
    // The output switches to the pulled mixer before the device is made; each failure path puts
    // the Device output back.
    SetSoundOutputForTesting(SoundOutput::Pulled);
    if (FAILED(CreateInstance(CLSID_VeskPcmDevice, &m_device)) || !m_device.IsValid() ||
        FAILED(m_device->Init(nullptr))) {
        m_device.Release();
        SetSoundOutputForTesting(SoundOutput::Device);
        return false;
    }
    m_soundClock = clock;
    m_music = ref_ptr<IGMusicMng>(new VeskMusicMng());
    m_music->Init(m_device.Get());
    VeskIfSingleton<IGMusicMng>::Set(INSTID_MusicMng, m_music.Get());
    return true;
}

IGBg* DirectorHarness::Frame()
{
    IGDrawTarget* target = m_display->GetDrawTarget();
    return target != nullptr ? target->GetImage() : nullptr;
}

uint32_t DirectorHarness::PixelAt(int32_t x, int32_t y)
{
    IGBg* image = Frame();
    // Returns 0 both for an out-of-range point and for a black pixel.
    if (image == nullptr)
        return 0;
    int32_t w = 0, h = 0;
    image->GetSize(&w, &h);
    if (x < 0 || y < 0 || x >= w || y >= h)
        return 0;
    return image->GetRowTable()[y][x] & 0xFFFFFF;
}

bool DirectorHarness::WriteDataFile(const std::string& relative, const void* data, size_t size)
{
    if (m_folder.empty())
        return false;
    // Each parent folder is made in turn: pic/a/b.png creates <folder>pic, then <folder>pic/a,
    // before the file is written; folder results go unchecked, so a failure shows in FileReplace's
    // result.
    size_t start = 0;
    for (;;) {
        const size_t slash = relative.find('/', start);
        if (slash == std::string::npos)
            break;
        FileCreateFolder((m_folder + relative.substr(0, slash)).c_str());
        start = slash + 1;
    }
    return FileReplace((m_folder + relative).c_str(), data, size);
}

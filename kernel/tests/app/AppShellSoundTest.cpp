// The shell's sound services: start-up creates the device, initialises it
// with the main window, hands it to both managers and publishes all three;
// every pass steps the SE manager and then the music manager after the
// input, also when the managers have no device. Fakes log their calls.
#include "kernel/VeskApp.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/tests/app/AppShellFakes.h"
#include "sound/IGMusicMng.h"
#include "sound/IGPcmDevice.h"
#include "sound/IGSeMng.h"

namespace {

// Logs "device init window" when given a window and "device init" otherwise; every create call
// fails and there is no root job.
class FakeDevice final : public VeskCounterMember<FakeDevice, IGPcmDevice> {
public:
    HRESULT Init(IGWindow* window) override
    {
        EventLog().push_back(window ? "device init window" : "device init");
        return S_OK;
    }
    HRESULT Uninit() override { return S_OK; }
    HRESULT SetPrimaryFormat(int32_t, int32_t, int32_t) override { return S_OK; }
    HRESULT SetVolume(int32_t) override { return S_OK; }
    int32_t GetVolume() override { return 0; }
    HRESULT CreatePcmMem(IGPcmMem**) override { return VESK_E_FAIL; }
    HRESULT CreatePcmStream(IGPcmStream**) override { return VESK_E_FAIL; }
    HRESULT CreateSoundBuffer(DSBUFFERDESC*, IDirectSoundBuffer**) override { return VESK_E_FAIL; }
    VeskRootJob* GetRootJob() override { return nullptr; }
};

// Logs whether Init got a device and logs each Update; every other call is a stub that reports
// success or an idle value.
class FakeSe final : public VeskCounterMember<FakeSe, IGSeMng> {
public:
    HRESULT Init(IGPcmDevice* device) override
    {
        EventLog().push_back(device ? "se init device" : "se init");
        return S_OK;
    }
    HRESULT Uninit() override { return S_OK; }
    HRESULT GetDevice(IGPcmDevice**) override { return VESK_E_FAIL; }
    HRESULT Register(int32_t, const char*, int32_t) override { return S_OK; }
    HRESULT Update() override
    {
        EventLog().push_back("se update");
        return S_OK;
    }
    HRESULT PlayFile(const char*, bool, int32_t*) override { return S_OK; }
    HRESULT Play(int32_t, bool, int32_t*) override { return S_OK; }
    HRESULT Stop(int32_t) override { return S_OK; }
    bool IsPlaying(int32_t) override { return false; }
    HRESULT StopRegistered(int32_t) override { return S_OK; }
    bool IsRegisteredPlaying(int32_t) override { return false; }
    HRESULT StopAll() override { return S_OK; }
    HRESULT SetEnable(bool) override { return S_OK; }
    HRESULT SetVolume(int32_t) override { return S_OK; }
    HRESULT SetDefaultVolume(int32_t) override { return S_OK; }
    bool GetEnable() override { return true; }
    int32_t GetVolume() override { return 0; }
    int32_t GetDefaultVolume() override { return 0; }
    HRESULT SetPlayVolume(int32_t, int32_t) override { return S_OK; }
    int32_t GetPlayVolume(int32_t) override { return 0; }
    HRESULT SetPlayPan(int32_t, int32_t) override { return S_OK; }
    HRESULT Reserved(int32_t) override { return S_OK; }
};

// Mirrors FakeSe: it logs Init with or without a device and logs each Update, so the two managers'
// lines can be told apart in order.
class FakeMusic final : public VeskCounterMember<FakeMusic, IGMusicMng> {
public:
    HRESULT Init(IGPcmDevice* device) override
    {
        EventLog().push_back(device ? "music init device" : "music init");
        return S_OK;
    }
    HRESULT Uninit() override { return S_OK; }
    HRESULT GetDevice(IGPcmDevice**) override { return VESK_E_FAIL; }
    HRESULT Register(const char*, const char*) override { return S_OK; }
    HRESULT Play(const char*, bool, int32_t, int32_t, int32_t) override { return S_OK; }
    HRESULT PlayStream(IGStream*, bool, int32_t, int32_t, int32_t) override { return S_OK; }
    HRESULT PlayFile(const char*, bool, int32_t, int32_t, int32_t) override { return S_OK; }
    HRESULT Stop(int32_t) override { return S_OK; }
    bool IsPlaying() override { return false; }
    HRESULT SetEnable(bool) override { return S_OK; }
    HRESULT SetVolume(int32_t) override { return S_OK; }
    HRESULT SetSubVolume(int32_t) override { return S_OK; }
    bool GetEnable() override { return true; }
    int32_t GetVolume() override { return 0; }
    int32_t GetSubVolume() override { return 0; }
    HRESULT Update() override
    {
        EventLog().push_back("music update");
        return S_OK;
    }
    int32_t GetPosition() override { return 0; }
    HRESULT GetLevel(PcmLevelInfo*) override { return S_OK; }
    int32_t GetLength() override { return 0; }
};

// Run calls MainJob, which hands control to the test's script; Frame exposes PumpFrame so the
// script can drive passes from inside the running app.
class SoundApp final : public VeskApp {
public:
    std::function<void(SoundApp&)> script;
    void MainJob() override
    {
        if (script)
            script(*this);
    }
    void Frame() { PumpFrame(); }
};

class AppShellSoundTest : public AppShellTest {
protected:
    // The device factory is registered only on request, and both managers always are, so a test
    // can start the shell with managers but no device.
    void Register(bool withDevice)
    {
        IGInterfaceMng* mng = GetInterfaceMng();
        if (withDevice)
            mng->RegisterFactory(CLSID_VeskPcmDevice, ref_ptr<IGFactory>(new VeskFactory<FakeDevice>).Get());
        mng->RegisterFactory(CLSID_VeskMusicMng, ref_ptr<IGFactory>(new VeskFactory<FakeMusic>).Get());
        mng->RegisterFactory(CLSID_VeskSeMng, ref_ptr<IGFactory>(new VeskFactory<FakeSe>).Get());
    }
    // rfind with position 0 is a starts-with test; it keeps only the sound fakes' lines and drops
    // display and other log lines.
    std::vector<std::string> SoundLines(const std::vector<std::string>& log)
    {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.rfind("se ", 0) == 0 || line.rfind("music ", 0) == 0 || line.rfind("device ", 0) == 0)
                out.push_back(line);
        return out;
    }
    // GetInstance hands back an interface whose reference is released at once; only success
    // matters here.
    bool Published(const GUID& id)
    {
        IUnknown* found = nullptr;
        if (FAILED(GetInterfaceMng()->GetInstance(id, &found)))
            return false;
        found->Release();
        return true;
    }
};

} // namespace

// The script runs inside Run after start-up, so the publication check sees the instances as
// start-up left them. Its two Frame calls should give two se-then-music pairs after the three init
// lines.
TEST_F(AppShellSoundTest, StartsTheDeviceAndStepsSeThenMusicEveryPass)
{
    Register(true);
    ref_ptr<SoundApp> app(new SoundApp);
    app->SetAppIdentity(nullptr, nullptr);
    // Starts false, so if the script never runs, EXPECT_TRUE fails.
    bool published = false;
    app->script = [&](SoundApp& a) {
        published = Published(INSTID_PcmDevice) && Published(INSTID_MusicMng) && Published(INSTID_SeMng);
        a.Frame();
        a.Frame();
    };
    app->Run();
    EXPECT_TRUE(published);
    const std::vector<std::string> expected = {"device init window", "music init device", "se init device",
                                               "se update", "music update", "se update", "music update"};
    const std::vector<std::string> lines = SoundLines(TakeLog());
    // The log may hold more sound lines after the expected ones, e.g. from later in the run, so
    // only a prefix is compared; the assert keeps the slice within bounds.
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + ptrdiff_t(expected.size())), expected);
}

TEST_F(AppShellSoundTest, WithoutADeviceTheManagersStillStep)
{
    // No device factory is registered, so the managers' Init lines are not checked; only their
    // stepping is.
    Register(false);
    ref_ptr<SoundApp> app(new SoundApp);
    app->SetAppIdentity(nullptr, nullptr);
    // Starts true, so if the script never runs, EXPECT_FALSE fails.
    bool published = true;
    app->script = [&](SoundApp& a) {
        // Neither manager may be published when there is no device.
        published = Published(INSTID_MusicMng) || Published(INSTID_SeMng);
        a.Frame();
    };
    app->Run();
    EXPECT_FALSE(published);
    const std::vector<std::string> lines = SoundLines(TakeLog());
    // Guards the two indexed reads below: the first pass must step SE before music.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "se update");
    EXPECT_EQ(lines[1], "music update");
}

// The application object: construction, identity, accelerators, message
// pre-translation, the settings file, and the application manager with the
// run and quit road.
#include "kernel/VeskApp.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "graphics/IGDisplay.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskAppGuids.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskRootJob.h"
#include "kernel/VeskStringUtil.h"
#include "kernel/VeskTimeCounter.h"
#include "platform/Clock.h"
#include "platform/Cp932.h"
#include "platform/Files.h"
#include "platform/GamePath.h"
#include "platform/Input.h"
#include "platform/KernelSupport.h"
#include "platform/Profile.h"
#include "platform/Sync.h"
#include "platform/Timer.h"
#include "platform/Window.h"

namespace {

SpecialFolderMaker g_specialFolderMaker = nullptr;

// The application manager: holds the current application.
class VeskAppManager;
IGAppManager* g_manager = nullptr;

class VeskAppManager final : public VeskCounterMember<VeskAppManager, IGAppManager> {
public:
    // The cache must not outlive the manager it names.
    ~VeskAppManager() override
    {
        if (g_manager == this)
            g_manager = nullptr;
    }
    HRESULT SetApp(IGApp* app) override
    {
        m_app.Release();
        if (app != nullptr)
            m_app = ref_ptr<IGApp>(app);
        return S_OK;
    }
    IGApp* GetApp() override { return m_app.Get(); }

private:
    ref_ptr<IGApp> m_app;
};

// The cache (g_manager) is found once and not counted: the published
// manager lives until the interface manager goes, and forgets itself then.
IGAppManager* CachedManager()
{
    return g_manager;
}

// Splits "section/key" as "%[^/]%s" does: the key stops at white space.
bool SplitKey(const std::string& key, std::string& section, std::string& name)
{
    const size_t slash = key.find('/');
    if (slash == 0 || key.empty())
        return false;
    section = key.substr(0, slash == std::string::npos ? key.size() : slash);
    if (slash == std::string::npos)
        return false;
    size_t end = slash + 1;
    while (end < key.size() && key[end] != ' ' && key[end] != '\t' && key[end] != '\n' && key[end] != '\r' &&
           key[end] != '\v' && key[end] != '\f')
        ++end;
    name = key.substr(slash + 1, end - slash - 1);
    if (section.size() > 255 || name.size() > 255)
        return false;
    return true;
}

// Asks the current application, if it runs, to quit, and lets the manager
// forget it.
void LeaveCurrentApp()
{
    if (IGApp* current = GetCurrentApp()) {
        if (current->IsRunning())
            current->Quit(0);
    }
    if (IGAppManager* manager = CachedManager())
        manager->SetApp(nullptr);
}

} // namespace

int32_t SetCurrentApp(IGApp* app)
{
    LeaveCurrentApp();
    IGInterfaceMng* mng = GetInterfaceMng();
    if (mng == nullptr)
        return 0;
    ref_ptr<IGAppManager> found;
    mng->GetInstance(INSTID_AppManager, reinterpret_cast<IUnknown**>(found.ReleaseAndGetAddressOf()));
    if (found.IsValid()) {
        g_manager = found.Get();
    } else {
        ref_ptr<IGAppManager> made(new VeskAppManager);
        g_manager = made.Get();
        mng->SetInstance(INSTID_AppManager, made.Get());
    }
    g_manager->SetApp(app);
    return 0;
}

IGApp* GetCurrentApp()
{
    if (IGAppManager* manager = CachedManager())
        return manager->GetApp();
    IGInterfaceMng* mng = GetInterfaceMng();
    if (mng == nullptr)
        return nullptr;
    ref_ptr<IGAppManager> found;
    mng->GetInstance(INSTID_AppManager, reinterpret_cast<IUnknown**>(found.ReleaseAndGetAddressOf()));
    if (!found.IsValid())
        return nullptr;
    g_manager = found.Get();
    return g_manager->GetApp();
}

void PumpFramesFor(int32_t ms)
{
    IGApp* app = GetCurrentApp();
    if (app == nullptr)
        return;
    VeskTimeCounter counter;
    while (counter.Get() < ms)
        app->PumpFrame();
}

uint32_t VeskAppBase::Release()
{
    const int32_t left = --m_count;
    if (left != 0)
        return uint32_t(left);
    delete this;
    return 0;
}

void VeskAppBase::TellOutOfMemory()
{
    try {
        const std::string reason = SystemErrorText(ENOMEM);
        WriteLog(SystemLog, "memory ran out (%s); the program ends", reason.c_str());
        ReportError(GlobalErrorReporter, "メモリが足りなくなったため、プログラムを終了します。\n\t(%s)", reason.c_str());
    } catch (const std::bad_alloc&) {
        // Not even the box could be had: the end goes on without it.
    }
}

void VeskAppBase::CheckQuit()
{
    if (m_quit)
        throw VeskAppQuitException();
}

int32_t VeskAppBase::Run()
{
    m_running = true;
    SetCurrentApp(this);
    try {
        InitInstance();
        MainJob();
    } catch (VeskAppQuitException&) {
    } catch (const std::bad_alloc&) {
        // Memory ran out where the program could not do without it: it ends
        // as after its quit (the exit runs, and what the application writes
        // on its way out is written), told in a box and in the system log,
        // never by an abort that keeps nothing.
        TellOutOfMemory();
    }
    ExitInstance();
    LeaveCurrentApp();
    m_running = false;
    return 0;
}

DefaultFontSetsRegistrar g_defaultFontSetsRegistrar = nullptr;

void SetDefaultFontSetsRegistrar(DefaultFontSetsRegistrar registrar)
{
    g_defaultFontSetsRegistrar = registrar;
}

void SetSpecialFolderMaker(SpecialFolderMaker maker)
{
    g_specialFolderMaker = maker;
}

void NormalizeFolderPath(std::string& folder)
{
    GamePathAddSeparator(folder);
}

WINHAccel::~WINHAccel()
{
    Destroy();
}

void WINHAccel::Destroy()
{
    if (m_table != nullptr)
        DestroyAcceleratorTable(m_table);
    m_table = nullptr;
}

bool WINHAccel::AddAccelerator(const ACCEL& entry)
{
    const int count = m_table != nullptr ? CopyAcceleratorTableA(m_table, nullptr, 0) : 0;
    std::vector<ACCEL> entries(size_t(count) + 1);
    if (count > 0)
        CopyAcceleratorTableA(m_table, entries.data(), count);
    Destroy();
    entries[size_t(count)] = entry;
    m_table = CreateAcceleratorTableA(entries.data(), count + 1);
    return true;
}

ConfigInfo::ConfigInfo(const std::string& fileName) : m_fileName(fileName)
{
    if (!m_fileName.empty())
        ReadPrivateProfileText(m_fileName.c_str(), &m_copy, &m_copyStamp);
}

ConfigInfo::ConfigInfo(const std::string& fileName, std::string bytes, const FileStamp& stamp)
    : m_fileName(fileName), m_copy(std::move(bytes)), m_copyStamp(stamp)
{
}

std::string ConfigInfo::ReadValue(const std::string& key) const
{
    std::string section;
    std::string name;
    if (!SplitKey(key, section, name))
        return std::string();
    // The file as it stands when it can be read, else the copy.
    if (!m_fileName.empty() && !m_held)
        ReadPrivateProfileText(m_fileName.c_str(), &m_copy, &m_copyStamp);
    // The whole value, however long: a folder (config/savedest) that is
    // cut would name another folder.
    std::vector<char> buffer(1024);
    for (;;) {
        const DWORD n = GetPrivateProfileStringFromText(m_copy, section.c_str(), name.c_str(), "", buffer.data(),
                                                        DWORD(buffer.size()));
        if (n + 1 < buffer.size())
            return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

bool ConfigInfo::WriteValue(const std::string& key, const std::string& value) const
{
    if (m_fileName.empty())
        return false;
    // The file holds settings of its own that could not be read: a write
    // would put the run's few keys in their place.
    if (m_held) {
        FileSetLastFault(m_heldWhy);
        return false;
    }
    std::string section;
    std::string name;
    if (!SplitKey(key, section, name))
        return false;
    const char* file = m_fileName.c_str();
    // Only this key changes; whatever else the file holds now stays.
    switch (EditPrivateProfileFile(section.c_str(), name.c_str(), value.c_str(), file, &m_copy, &m_copyStamp)) {
    case ProfileEdit::Written:
        return true;
    case ProfileEdit::NotWritten:
        return false;
    case ProfileEdit::NoFile:
        break;
    }
    // The file is not there: made again (with its folders) from the whole
    // copy. A write that cannot be made leaves the value in the copy for
    // the rest of the run, and it goes into the file with the next write
    // that can make it.
    WritePrivateProfileStringToText(&m_copy, section.c_str(), name.c_str(), value.c_str());
    return MakePrivateProfileFile(file, m_copy, &m_copyStamp);
}

bool ConfigInfo::WriteValueOrLog(const std::string& key, const std::string& value) const
{
    if (WriteValue(key, value))
        return true;
    if (!m_held && !m_fileName.empty())
        WriteLog(SystemLog, "settings: %s could not be written into the settings file %s (%s)", key.c_str(),
                 m_fileName.c_str(), FileLastFault().c_str());
    return false;
}

void ConfigInfo::HoldForThisRun(const std::string& fileName, const std::string& why)
{
    m_fileName = fileName;
    m_copyStamp = FileStamp{};
    m_held = true;
    m_heldWhy = why;
}

VeskApp::VeskApp() = default;

VeskApp::~VeskApp()
{
    // The one-shot timer must never set an event that is gone.
    if (m_pacingTimer != 0)
        timeKillEvent(m_pacingTimer);
    if (m_pacingEvent != nullptr)
        CloseHandle(m_pacingEvent);
    m_windowCallback.Release();
    m_activityClock.Release();
    m_specialFolder.Release();
    m_accelerators.Destroy();
    m_fontMaker.Release();
    m_seMng.Release();
    m_musicMng.Release();
    m_soundDevice.Release();
    m_mouse.Release();
    m_input.Release();
    m_imageMng.Release();
    m_threadPool.Release();
    m_window.Release();
    m_counter.Release();
    m_rootJob.Release();
    m_display.Release();
}

int32_t VeskApp::SetAppIdentity(const AppIdentity* identity, const WindowPlacement* placement)
{
    if (identity != nullptr)
        m_identity = *identity;
    if (placement != nullptr)
        m_placement = *placement;
    m_specialFolder.Release();
    if (g_specialFolderMaker != nullptr) {
        if (VeskObject* folder = g_specialFolderMaker(m_identity.manufacturer.c_str(), m_identity.product.c_str()))
            m_specialFolder = ref_ptr<VeskObject>(folder);
    }
    return 0;
}

VeskSpecialFolder* VeskApp::GetSpecialFolder()
{
    return reinterpret_cast<VeskSpecialFolder*>(m_specialFolder.Get());
}

IGDisplay* VeskApp::GetDisplay()
{
    return m_display.Get();
}

void VeskApp::PreTranslateMessage(MSG* msg)
{
    bool translated = false;
    if (m_accelerators.GetHandle() != nullptr)
        translated = TranslateAcceleratorA(msg->hwnd, m_accelerators.GetHandle(), msg) != 0;
    if (!translated) {
        TranslateMessage(msg);
        DispatchMessageA(msg);
    }
    if (msg->message == WM_QUIT)
        Quit(0);
}

int32_t VeskApp::LoadSettings(const std::string& fileName)
{
    return LoadSettings(ConfigInfo(fileName));
}

int32_t VeskApp::LoadSettings(ConfigInfo config)
{
    const OptionMap options = ParseCommandLine();
    m_identity.moduleFolder = config.ReadValue("system/module");
    const std::string screen = config.ReadValue("setting/screen");
    if (lstrcmpiA(screen.c_str(), "window") == 0) {
        m_placement.fullScreen = false;
        m_placement.bitsPerPixel = 32;
    } else if (lstrcmpiA(screen.c_str(), "full16") == 0) {
        m_placement.fullScreen = true;
        m_placement.bitsPerPixel = 16;
    } else if (lstrcmpiA(screen.c_str(), "full32") == 0) {
        m_placement.fullScreen = true;
        m_placement.bitsPerPixel = 32;
    }
    m_identity.useDirect3D = lstrcmpiA(config.ReadValue("config/enable_d3d").c_str(), "false") != 0;
    if (HasOption(options, "no3d") || HasOption(options, "nod3d"))
        m_identity.useDirect3D = false;
    m_identity.noResolutionChange =
        lstrcmpiA(config.ReadValue("config/enable_no_resolution_change").c_str(), "false") != 0;
    int x = 0;
    int y = 0;
    std::sscanf(config.ReadValue("setting/pos").c_str(), "%d,%d", &x, &y);
    m_placement.x = x;
    m_placement.y = y;
    m_settingsFile = std::move(config);
    return 0;
}

int32_t VeskApp::SaveSettings(const std::string&)
{
    m_settingsFile.WriteValueOrLog("setting/pos", FormatString("%d,%d", m_placement.x, m_placement.y));
    const char* screen = !m_placement.fullScreen ? "window" : m_placement.bitsPerPixel == 16 ? "full16" : "full32";
    m_settingsFile.WriteValueOrLog("setting/screen", screen);
    return 0;
}

// The application object: the engine's shell around one run of the
// program. VeskAppBase holds the run and quit skeleton; VeskApp the program's
// identity, its window and screen settings, the services it starts (counter,
// window, display and root job, input and mouse, sound, fonts), the frame
// pump, and the main window's message handler. The game derives its own
// application from VeskApp.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/IGApp.h"
#include "kernel/IGCounter.h"
#include "kernel/IGInput.h"
#include "kernel/IGMouse.h"
#include "kernel/IGThreadPool.h"
#include "kernel/IGWindow.h"
#include "kernel/VeskObject.h"
#include "kernel/VeskTimeCounter.h"
#include "kernel/ref_ptr.h"
#include "platform/Files.h"
#include "platform/Input.h"
#include "platform/Win32Types.h"

struct IGDisplay;
struct IGMusicMng;
struct IGPcmDevice;
struct IGSeMng;
class VeskRootJob;
class VeskSpecialFolder;

// The program's identity, filled by the entry point.
struct AppIdentity {
    std::string manufacturer = "manufacture";
    std::string product = "product";
    std::string caption = "VESK2 APP";
    std::string windowClassName;
    std::string reserved;
    std::string moduleFolder = "./module/";
    int32_t width = 800;
    int32_t height = 600;
    bool confirmClose = false;
    bool useDirect3D = false;
    bool noResolutionChange = false;
    bool blockScreenSaver = true;
};

struct WindowPlacement {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 800;
    int32_t height = 600;
    bool fullScreen = false;
    int32_t bitsPerPixel = 32;
};

// Holder of the main window's accelerator table.
class WINHAccel : public VeskObject {
public:
    ~WINHAccel() override;
    // Appends one entry (entries are never merged). Always true.
    bool AddAccelerator(const ACCEL& entry);
    void Destroy();
    HACCEL GetHandle() const { return m_table; }

private:
    HACCEL m_table = nullptr;
};

// The INI settings file: values under "section/key". It keeps a copy of
// the whole file as last read or written, so that the settings outlive
// their file: while the file is not there (its folder removed during play,
// or not made yet) or holds nothing, no section and no key (emptied by
// another program, or left with only comments) the values are read from the
// copy, and a write makes the file again whole, the copy with the value
// set; a file holding only the keys written since is never made. Settings
// that stand in for a file that could not be read are held for the run
// alone (HoldForThisRun). The file is read again only when it changed on
// disk since the copy was taken from it or written into it: a large file
// (a long list of comments) costs one read in a run, not one a call.
class ConfigInfo : public VeskObject {
public:
    ConfigInfo() = default;
    // Takes the copy of the file as it stands (none when it is missing).
    explicit ConfigInfo(const std::string& fileName);
    // Takes the file's bytes as the start read them (their stamp, the file
    // as it was then), so that it is not read a second time.
    ConfigInfo(const std::string& fileName, std::string bytes, const FileStamp& stamp);
    // The whole value, however long (a folder cut short would name another
    // folder); the empty text when missing. Without a file name, from the
    // copy.
    std::string ReadValue(const std::string& key) const;
    // True when the file holds the value afterwards; false without a file
    // name (nothing changes) and when the file cannot be written or made.
    bool WriteValue(const std::string& key, const std::string& value) const;
    // WriteValue for the program's own writes, which tell the player
    // nothing: a write the file refuses (one that would take it past the
    // size bound, a folder that cannot be written) is told in the system
    // log by its key, the file and the system's reason. Settings held for
    // this run are not told again: the start said why they are not written.
    bool WriteValueOrLog(const std::string& key, const std::string& value) const;
    const std::string& GetFileName() const { return m_fileName; }
    // The settings read so far belong to another file from now on: until
    // that file is there, they are read from the copy, and the first write
    // that can make it makes it as a whole copy of them.
    void MoveTo(const std::string& fileName)
    {
        m_fileName = fileName;
        m_copyStamp = FileStamp{};
    }
    // The settings read so far (the seed's, or none) stand in for a file
    // that is there but could not be read (too large, or not this
    // account's to read), for this run only: values come from the copy,
    // the file is never read or written again, and a write changes nothing
    // and answers false, with FileLastFault of platform/Files.h giving
    // `why`. The file's name is kept for the messages that name it.
    void HoldForThisRun(const std::string& fileName, const std::string& why);
    bool IsHeldForThisRun() const { return m_held; }

private:
    std::string m_fileName;
    mutable std::string m_copy;
    // Known while the copy holds the bytes of the file as it still is.
    mutable FileStamp m_copyStamp;
    bool m_held = false;
    std::string m_heldWhy;
};

// Appends one backslash unless the text is empty or ends in a separator
// (GamePathAddSeparator of platform/GamePath.h).
void NormalizeFolderPath(std::string& folder);

// Makes the special folder (with its identity set) for SetAppIdentity; the
// program installs it (the folder class lives in the storage library).
using SpecialFolderMaker = VeskObject* (*)(const char* manufacturer, const char* product);
void SetSpecialFolderMaker(SpecialFolderMaker maker);

// Creates the two default fonts and registers the default text and ruby
// font sets with the font maker, right after the font maker is published;
// the font library installs it (the font classes live in the sprite
// library).
using DefaultFontSetsRegistrar = void (*)(IUnknown* fontMaker);
void SetDefaultFontSetsRegistrar(DefaultFontSetsRegistrar registrar);

class VeskAppBase : public IGApp {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override { return QueryInterfaceNotSupported(iid, out); }
    uint32_t AddRef() override { return uint32_t(++m_count); }
    uint32_t Release() override;
    int32_t Run() override;
    bool IsRunning() override { return m_running; }
    bool IsActive() override { return true; }
    void PumpFrame() override { CheckQuit(); }
    void Quit(int32_t) override { m_quit = true; }
    void SetAppFlag(bool flag) override { m_appFlag = flag; }
    bool GetAppFlag() override { return m_appFlag; }
    void InitInstance() override {}
    void ExitInstance() override {}
    void MainJob() override {}
    void SetCommandLine(const std::string& text) override { m_commandLine = text; }

    void CheckQuit();
    bool IsQuitRequested() const { return m_quit; }

protected:
    // Tells the player (a box) and the system log that memory ran out and
    // the program ends; Run calls it once such a failure has left the main
    // job.
    void TellOutOfMemory();

    int32_t m_count = 0;
    std::string m_commandLine;
    bool m_running = false;
    bool m_appFlag = true;
    bool m_quit = false;
};

class VeskApp : public VeskAppBase {
public:
    VeskApp();
    ~VeskApp() override;

    bool IsActive() override;
    void PumpFrame() override;
    void InitInstance() override;
    void ExitInstance() override;
    virtual void PreTranslateMessage(MSG* msg);
    virtual LRESULT OnWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                    VeskWindowCallbackInfo& info);

    int32_t SetAppIdentity(const AppIdentity* identity, const WindowPlacement* placement);
    VeskSpecialFolder* GetSpecialFolder();
    IGDisplay* GetDisplay();
    int32_t LoadSettings(const std::string& fileName);
    // The same, from settings the start has read already.
    int32_t LoadSettings(ConfigInfo config);
    int32_t SaveSettings(const std::string& fileName);
    // The screen mode last asked of the display (bits per pixel, full
    // screen) into the fields SaveSettings writes; nothing without a
    // display. The exit takes it before the display closes.
    void TakeDisplayMode();

    // Used by the game and the scenario player.
    const AppIdentity& GetIdentity() const { return m_identity; }
    AppIdentity& Identity() { return m_identity; }
    ConfigInfo& GetSettingsFile() { return m_settingsFile; }
    VeskRootJob* GetRootJob() { return m_rootJob.Get(); }
    IGWindow* GetWindow() { return m_window.Get(); }
    void SetFramePeriods(int32_t active, int32_t inactive)
    {
        m_activePeriod = active;
        m_inactivePeriod = inactive;
    }
    int32_t GetActivePeriod() const { return m_activePeriod; }
    int32_t GetInactivePeriod() const { return m_inactivePeriod; }
    const WindowPlacement& GetPlacement() const { return m_placement; }
    HACCEL GetAcceleratorsForTesting() const { return m_accelerators.GetHandle(); }
    // The modeless property sheet on screen, null when there is none:
    // every message the frame pump takes goes to it first
    // (PSM_ISDIALOGMESSAGE), so that its keys reach it also when they
    // arrive while a frame runs.
    void SetModelessSheet(HWND sheet) { m_modelessSheet = sheet; }
    HWND GetModelessSheet() const { return m_modelessSheet; }

protected:
    ref_ptr<IGDisplay> m_display;
    ref_ptr<VeskRootJob> m_rootJob;
    ref_ptr<IGCounter> m_counter;
    ref_ptr<IGWindow> m_window;
    ref_ptr<IGThreadPool> m_threadPool; // optional; empty in the game
    ref_ptr<IUnknown> m_imageMng;
    ref_ptr<IGInput> m_input;
    ref_ptr<IGMouse> m_mouse;
    ref_ptr<IGPcmDevice> m_soundDevice;
    ref_ptr<IGMusicMng> m_musicMng;
    ref_ptr<IGSeMng> m_seMng;
    ref_ptr<IUnknown> m_fontMaker;
    int32_t m_activePeriod = 5;
    int32_t m_inactivePeriod = 20;
    WINHAccel m_accelerators;
    AppIdentity m_identity;
    WindowPlacement m_placement; // window x, y, width, height, full screen, bits
    ConfigInfo m_settingsFile;
    ref_ptr<VeskObject> m_specialFolder;
    ref_ptr<VeskTimeCounter> m_activityClock;
    ref_ptr<WindowMessageCallback> m_windowCallback;
    HANDLE m_pacingEvent = nullptr;
    uint32_t m_pacingTimer = 0;
    int32_t m_timerResolution = 1;
    HWND m_modelessSheet = nullptr;
};

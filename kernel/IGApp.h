// IGApp: the application interface. One application runs per process; the
// application manager makes it current, and every waiting loop of the
// system pumps its frames through GetCurrentApp.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/IUnknown.h"

struct IGApp : IUnknown {
    // The application's whole life: init, main job, exit. 0. The quit
    // exception ends the main job; so does memory that ran out (the player
    // is told), and the exit runs all the same.
    virtual int32_t Run() = 0;
    virtual bool IsRunning() = 0;
    virtual bool IsActive() = 0;
    // One frame; throws VeskAppQuitException once quitting was requested.
    virtual void PumpFrame() = 0;
    virtual void Quit(int32_t unused) = 0;
    virtual void SetAppFlag(bool flag) = 0;
    virtual bool GetAppFlag() = 0;
    virtual void InitInstance() = 0;
    virtual void ExitInstance() = 0;
    virtual void MainJob() = 0;
    virtual ~IGApp() = default;
    virtual void SetCommandLine(const std::string& text) = 0;
};

// The engine's exception base and the quit exception the frame pump throws.
class VeskException {
public:
    explicit VeskException(int32_t code = 0) : m_code(code) {}
    virtual ~VeskException() = default;
    virtual std::string GetText() const { return std::string(); }
    int32_t GetCode() const { return m_code; }

private:
    int32_t m_code;
};

class VeskAppQuitException : public VeskException {
public:
    VeskAppQuitException() : VeskException(0) {}
};

// The application manager: holds the current application.
struct IGAppManager : IUnknown {
    virtual HRESULT SetApp(IGApp* app) = 0;
    virtual IGApp* GetApp() = 0;
    virtual ~IGAppManager() = default;
};

// Installs app as the current application (a running one it replaces is
// told to quit). 0.
int32_t SetCurrentApp(IGApp* app);
// The current application (not counted), or null.
IGApp* GetCurrentApp();
// Pumps frames of the current application until a time counter started
// here reaches ms (none without an application, none for ms <= 0).
void PumpFramesFor(int32_t ms);

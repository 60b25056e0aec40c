// VeskCountingApp: an application without a window for running scripts in
// tests and tools. PumpFrame counts the frames and calls a hook, which may
// throw VeskAppQuitException to stop a run as a quitting program would.
// Install it with SetCurrentApp while it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kernel/IGApp.h"

class VeskCountingApp : public VeskCountWord<VeskCountingApp, IGApp> {
public:
    VeskCountingApp() = default;
    ~VeskCountingApp() override = default;

    int32_t Run() override { return 0; }
    bool IsRunning() override { return false; }
    bool IsActive() override { return true; }
    void PumpFrame() override;
    void Quit(int32_t) override { quitRequested = true; }
    void SetAppFlag(bool flag) override { m_flag = flag; }
    bool GetAppFlag() override { return m_flag; }
    void InitInstance() override {}
    void ExitInstance() override {}
    void MainJob() override {}
    void SetCommandLine(const std::string&) override {}

    int32_t frames = 0;
    // Frame number (1 = the first) from which PumpFrame throws the quit
    // exception; 0 never.
    int32_t quitAtFrame = 0;
    bool quitRequested = false;
    std::function<void(int32_t frame)> onFrame;

private:
    bool m_flag = false;
};

// The frame loop the game's modal windows share (the message box, the
// yes/no question and the hero-name question): the window fades in
// ("open"), takes frames until it has its answer, fades out ("close") and
// leaves the tree. The questions go into the root job hidden for the frame
// that builds them and are placed after it.
#pragma once

#include <cstdint>
#include <functional>

#include "director/ScreenFade.h"
#include "director/VeskScWindow.h"
#include "kernel/VeskRootJob.h"
#include "platform/Win32Types.h"

// The root job a modal window goes into; null when there is none or no app
// pumps frames: then nobody could answer.
VeskRootJob* ModalWindowRoot();

// Fades window in ("open"), pumps frames until decided returns true (it is
// asked before each frame of the wait), fades it out ("close") and takes it
// out of the tree. The window is already in the tree and placed.
void OpenWaitClose(VeskScWindow* window, const std::function<bool()>& decided);

// Runs window (a VeskScWindow with IsBuilt, Build, GetWindowWidth and
// GetWindowHeight) under root at priority: hidden for the frame that builds
// it, then placed and run through OpenWaitClose. position: the window's
// top-left, or null to centre it on the 800 x 600 screen. Its answer stays
// readable afterwards.
template <class Window>
void RunModalWindow(VeskRootJob* root, Window* window, int32_t priority, const POINT* position,
                    const std::function<bool()>& decided)
{
    root->AddChild(window, priority);
    window->SetVisible(false);
    PumpOneFrame();
    if (!window->IsBuilt())
        window->Build();
    if (position != nullptr)
        window->SetPosition(position->x, position->y, 0);
    else
        window->SetPosition((800 - window->GetWindowWidth()) / 2, (600 - window->GetWindowHeight()) / 2, 0);
    window->SetVisible(true);
    OpenWaitClose(window, decided);
}

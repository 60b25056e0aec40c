// The frame loop the game's modal questions share (the yes/no question and
// the hero-name question): the window goes into the root job hidden for the
// frame that builds it, is placed, fades in ("open"), takes frames until it
// has its answer, fades out ("close") and leaves the tree.
#pragma once

#include <cstdint>

#include "director/ScreenFade.h"
#include "kernel/VeskRootJob.h"
#include "platform/Win32Types.h"

// The root job a modal window goes into; null when there is none or no app
// pumps frames: then nobody could answer.
VeskRootJob* ModalWindowRoot();

// Runs window (a VeskScWindow with IsBuilt, Build, GetWindowWidth and
// GetWindowHeight) under root at priority. position: the window's top-left,
// or null to centre it on the 800 x 600 screen. decided is asked before each
// frame of the wait and ends it by returning true. The window is out of the
// tree on return; its answer stays readable.
template <class Window, class Decided>
void RunModalWindow(VeskRootJob* root, Window* window, int32_t priority, const POINT* position, Decided decided)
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
    window->SetEffect("open");
    while (window->IsEffectRunning())
        PumpOneFrame();
    while (!decided())
        PumpOneFrame();
    window->SetEffect("close");
    while (window->IsEffectRunning())
        PumpOneFrame();
    if (window->HasParent())
        window->Detach();
}

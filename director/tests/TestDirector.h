// The game's director as the director tests need it before the game exists:
// CreateLayers and RemoveLayers also make and drop the text and menu windows
// (fakes), as the game's director does with its own.
#pragma once

#include "director/VeskScDirector.h"
#include "director/tests/FakeMenuWindow.h"
#include "director/tests/FakeTextWindow.h"

class TestDirector : public VeskScDirector {
public:
    HRESULT CreateLayers() override
    {
        VeskScDirector::CreateLayers();
        text = ref_ptr<FakeTextWindow>(new FakeTextWindow());
        text->SetVisible(false);
        SetTextWindow(text.Get());
        menu = ref_ptr<FakeMenuWindow>(new FakeMenuWindow());
        SetMenuWindow(menu.Get());
        return S_OK;
    }
    HRESULT RemoveLayers() override
    {
        VeskScDirector::RemoveLayers();
        SetTextWindow(nullptr);
        SetMenuWindow(nullptr);
        text.Release();
        menu.Release();
        return S_OK;
    }
    ref_ptr<FakeTextWindow> text;
    ref_ptr<FakeMenuWindow> menu;
};

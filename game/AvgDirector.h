// AvgDirector: the game's scenario director. Over the engine's director it
// registers the game's requests and text font sets, writes an automatic
// save before each choice menu, keeps the chapter title, asks for the
// hero's name and runs the game's own sequence commands. A game in play
// makes one per run of the script.
#pragma once

#include <cstdint>

#include "director/VeskScDirector.h"
#include "kernel/ref_ptr.h"

class AVG_MenuWindow;
class AVG_TextWindow;
struct IGStream;

class AvgDirector : public VeskScDirector {
public:
    // The argument changes nothing (the game play passes 0, others 1).
    explicit AvgDirector(int32_t kind);
    ~AvgDirector() override;

    HRESULT Attach(IGScPlayer* player) override;
    // Withdraws "system" (its handler reaches this object) before the base
    // lets the player go.
    HRESULT Detach() override;
    HRESULT FillSaveData(IGCDBNode* saveNode) override;
    HRESULT OnEnterLabel(const char* label) override;
    int32_t RunMenu(IGCDBNode* menu) override;
    int32_t OnSequenceCommand(IGCDBNode* command, bool checkOnly) override;
    HRESULT OpenHistory(IGCDBNode* node, int32_t index) override;
    HRESULT OnConfigChanged() override;
    HRESULT SetupTextStyles() override;
    HRESULT CreateLayers() override;
    HRESULT RemoveLayers() override;

    // The handler of the request "system": the in-game system menu. 1.
    virtual VESK_SC_SEQ_RESULT OnSystem(const char* name, const char* param, IGScPlayer* player);

    // Asks for the hero's name until one is taken; true.
    bool RunNameEntry();
    // The game tree's chapter title; true.
    bool SetChapterTitle(const char* title);

    // The stream a scene replay leaves to be loaded (empty until one is
    // set); the game play takes it after the run.
    ref_ptr<IGStream> TakeReturnStream();
    void SetReturnStream(IGStream* stream);

    AVG_MenuWindow* GetGameMenuWindow() { return m_menuWindow.Get(); }

private:
    ref_ptr<AVG_TextWindow> m_textWindow;
    ref_ptr<AVG_MenuWindow> m_menuWindow;
    ref_ptr<IGStream> m_returnStream;
};

// Chapter labels match without regard to the case of single-byte letters;
// the two bytes of a double-byte character compare exactly.
bool SameLabel(const char* a, const char* b);

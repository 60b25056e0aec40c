// VeskRecordingDirector: a director without a screen. It records what the
// scenario player asks of it as lines of text (labels passed, pages shown,
// sequence commands handed on, menus and the choices made), answers menus
// from a list of item ids (else the first shown item), and can end a run on
// cue: after a number of pages it returns VESK_SC_SEQ_EXIT or throws
// VeskAppQuitException. The scenario tests, the fuzz target and the data
// tool's script runner use it.
//
// Lines: "label\tNAME", "page\tLABEL\tLINE\tREADFLAG\tNAME\tTEXT",
// "command\tCMD\tPARAM...", "menu\tTITLE", "item\tID\tSHOW\tJUMPFLAG\tTEXT",
// "choose\tID". Texts are the player's bytes with tab, CR, LF and backslash
// written \t \r \n \\ (a trail byte 0x5C is left alone).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "kernel/IUnknown.h"
#include "scenario/IGScDirector.h"

class VeskRecordingDirector : public VeskCountWord<VeskRecordingDirector, IGScDirector> {
public:
    VeskRecordingDirector() = default;
    ~VeskRecordingDirector() override = default;

    HRESULT Attach(IGScPlayer* player) override;
    HRESULT Detach() override;
    HRESULT FillSaveData(IGCDBNode* info) override;
    VESK_SC_SEQ_RESULT ShowTextPage() override;
    HRESULT OnEnterLabel(const char* label) override;
    int32_t RunMenu(IGCDBNode* menu) override;
    HRESULT CheckPage(IGScPlayer* player, IGCDBNode* page, IGStream* errors) override;
    int32_t OnSequenceCommand(IGCDBNode* page, bool checkOnly) override;
    HRESULT OpenHistory(IGCDBNode* history, int32_t unused) override;
    HRESULT OnConfigChanged() override;

    // Item ids chosen by the next menus, in order.
    std::deque<int32_t> choices;
    // After this many pages (0: never), the next page returns
    // VESK_SC_SEQ_EXIT, or throws VeskAppQuitException with quitOnLimit.
    int32_t pageLimit = 0;
    bool quitOnLimit = false;
    // Each page's tree dump follows its line, indented two spaces.
    bool dumpPages = false;
    // Called for every page before it is recorded; its result, when set,
    // replaces the page's answer.
    std::function<VESK_SC_SEQ_RESULT(IGScPlayer*)> onPage;
    // Called for every command after it is recorded; its result, when set,
    // is the command's result.
    std::function<int32_t(IGScPlayer*, IGCDBNode* page)> onCommand;

    void AddEvent(const std::string& line) { events.push_back(line); }
    // A text as one field of an event line.
    static std::string EscapeField(const std::string& text);

    std::vector<std::string> events;
    int32_t pages = 0;
    int32_t attachCount = 0;
    int32_t detachCount = 0;
    bool limitReached = false;
    IGScPlayer* player = nullptr;  // while attached; not counted
};

// The choice-menu loop and the script check of one row.
#include "director/ScreenFade.h"
#include "director/VeskScDirector.h"
#include "kernel/IGApp.h"
#include "scenario/IGScPlayer.h"
#include "scenario/ScenarioTree.h"
#include "storage/IGCDBNode.h"
#include "storage/IGStream.h"
#include "storage/StorageCreators.h"

namespace {

std::string GetOrCreateText(IGCDBNode* node, const char* path)
{
    // Returns an empty string for a null node, a null item or an item with a null string, so
    // callers can test with empty().
    if (node == nullptr)
        return std::string();
    IGCDBDataString* item = node->GetOrCreateString(path);
    const char* text = item != nullptr ? item->Get() : nullptr;
    return text != nullptr ? text : "";
}

int32_t GetOrCreateInt(IGCDBNode* node, const char* path)
{
    if (node == nullptr)
        return 0;
    IGCDBDataLong* item = node->GetOrCreateLong(path);
    return item != nullptr ? item->Get() : 0;
}

bool IsStringItem(IGCDBNode* node, const std::string& path)
{
    // An item that is present but of another type counts as missing, the same as no item.
    IGCDBData* item = node != nullptr ? node->GetData(path.c_str()) : nullptr;
    return item != nullptr && item->GetType() == CDB_TYPE_STRING;
}

bool IsIntItem(IGCDBNode* node, const std::string& path)
{
    IGCDBData* item = node != nullptr ? node->GetData(path.c_str()) : nullptr;
    return item != nullptr && item->GetType() == CDB_TYPE_LONG;
}

} // namespace

// Returns VESK_SC_SEQ_CONTINUE once the window reports a decision and VESK_SC_SEQ_EXIT when the
// player's request handler asks to exit; the close effect plays in both cases before the window is
// detached.
int32_t VeskScDirector::RunMenu(IGCDBNode* menu)
{
    // Local refs keep the window and player alive even if the members are changed during the
    // frames pumped below.
    ref_ptr<VeskScMenuWindow> window = m_menuWindow;
    ref_ptr<IGScPlayer> player = m_player;
    // Without a window or player nothing could ever be chosen.
    if (!window.IsValid() || !player.IsValid())
        return VESK_SC_SEQ_EXIT;
    int32_t result = VESK_SC_SEQ_CONTINUE;
    try {
        window->SetupItems(menu);
        PumpOneFrame();
        // Without a root sprite the window is never added to the tree, yet the loop still runs on
        // it.
        if (m_rootSprite.IsValid())
            m_rootSprite->AddChild(window.Get(), 110);
        // The open effect must finish before decisions are polled, so no choice is taken while the
        // window is still opening.
        window->SetEffect("open");
        while (window->IsEffectRunning())
            PumpOneFrame();
        for (;;) {
            if (window->IsDecided()) {
                result = VESK_SC_SEQ_CONTINUE;
                break;
            }
            // The request handler is polled once per frame; a decision seen first wins over an
            // exit in the same frame.
            if (player->CallRequest() == VESK_SC_SEQ_EXIT) {
                result = VESK_SC_SEQ_EXIT;
                break;
            }
            PumpOneFrame();
        }
        window->SetEffect("close");
        while (window->IsEffectRunning())
            PumpOneFrame();
    } catch (VeskAppQuitException&) {
        // The window leaves the tree with one more frame; that frame throws
        // the quit again, which is the same quit already on its way.
        window->Detach();
        try {
            PumpOneFrame();
        } catch (VeskAppQuitException&) {
        }
        // The caught quit is rethrown unchanged, so callers see the same exception as without the
        // menu.
        throw;
    }
    // The normal path detaches the window and pumps one frame so it is gone from the screen before
    // the result is returned.
    window->Detach();
    PumpOneFrame();
    return result;
}

// Checks one script row without showing it and always returns S_OK; each problem found goes to
// ReportScriptError, and the check goes on after it.
HRESULT VeskScDirector::CheckPage(IGScPlayer* player, IGCDBNode* row, IGStream*)
{
    // The given player stands in for the director's own for the check.
    struct PlayerSwap {
        // Holds a reference to the member itself, so the destructor writes the saved player back
        // on every return, early ones included.
        ref_ptr<IGScPlayer>& slot;
        ref_ptr<IGScPlayer> saved;
        ~PlayerSwap() { slot = saved; }
    } swap{m_player, m_player};
    m_player = ref_ptr<IGScPlayer>(player);
    if (row == nullptr || player == nullptr)
        return S_OK;
    // A row that carries a sequence command skips every check below.
    if (!GetOrCreateText(row, "sequence/command").empty())
        return S_OK;

    if (IGCDBNode* effects = row->GetNode("effect/line")) {
        CDBHandle it = effects->BeginNodes();
        for (IGCDBNode* child = effects->NextNode(it); child != nullptr; child = effects->NextNode(it))
            ExecEffectCommand(child, row, true);
        effects->EndNodes(it);
    }

    // Name and text are put into the window only to measure whether they fit, then cleared so the
    // check leaves no text behind.
    if (m_textWindow.IsValid()) {
        const std::string name = GetOrCreateText(row, "text/name");
        const std::string text = GetOrCreateText(row, "text/text");
        m_textWindow->SetName(name.c_str(), GetOrCreateText(row, "text/true_name").c_str());
        m_textWindow->SetText(text.c_str());
        if (!m_textWindow->NameFits())
            ReportScriptError("名前がはみ出している:%s", name.c_str());
        if (!m_textWindow->TextFits())
            ReportScriptError("テキストがはみ出している:%s", text.c_str());
        m_textWindow->ClearText();
    }

    IGCDBNode* planes = row->GetOrCreateNode("plane");
    IGCDBNode* tables = player->GetTableNode();
    // A number of 0 means no background; any other number must have a string filename in the
    // table, such as "bg/12/filename" for 12.
    const int32_t bg = GetOrCreateInt(planes, "bg/no");
    if (bg != 0 && !IsStringItem(tables, "bg/" + std::to_string(bg) + "/filename"))
        ReportScriptError("未定義のＢＧが使用されている:%d", bg);
    const int32_t cg = GetOrCreateInt(planes, "cg/no");
    if (cg != 0 && !IsStringItem(tables, "cg/" + std::to_string(cg) + "/filename"))
        ReportScriptError("未定義のＣＧが使用されている:%d", cg);
    // Ten stand slots, 0 to 9, are checked; a slot with no name is skipped.
    for (int32_t i = 0; i < 10; ++i) {
        const std::string slot = "stand/" + std::to_string(i);
        const std::string name = GetOrCreateText(planes, (slot + "/name").c_str());
        if (name.empty())
            continue;
        std::string cloth = GetOrCreateText(planes, (slot + "/cloth").c_str());
        const int32_t face = GetOrCreateInt(planes, (slot + "/face").c_str());
        const std::string entry = "stand/" + name;
        // A character counts as defined when its table entry has a string stx; an undefined "n" is
        // skipped without a report.
        if (!IsStringItem(tables, entry + "/stx")) {
            if (name != "n")
                ReportScriptError("未定義のキャラＩＤが使用されている:%s", name.c_str());
            continue;
        }
        // With a cloth given, "default" is first swapped for the table's default_cloth when one
        // exists; the face must then be a number item under that cloth, such as
        // stand/a/face_map/c/3 for name a, cloth c and face 3.
        if (!cloth.empty()) {
            if (cloth == "default" && IsStringItem(tables, entry + "/default_cloth"))
                cloth = TreeString(tables, (entry + "/default_cloth").c_str());
            const std::string map = entry + "/face_map/" + cloth;
            if (tables->GetNode(map.c_str()) != nullptr) {
                if (!IsIntItem(tables, map + "/" + std::to_string(face)))
                    ReportScriptError("未定義の表情番号が使用されている:%d", face);
            } else {
                ReportScriptError("未定義の服装ＩＤが使用されている:%s", cloth.c_str());
            }
            continue;
        }
        // Without a cloth, the face is accepted when any cloth under face_map has it; the loop
        // stops at the first match.
        IGCDBNode* faceMap = tables->GetNode((entry + "/face_map").c_str());
        if (faceMap == nullptr) {
            ReportScriptError("テーブルデータが異常:%s", name.c_str());
            continue;
        }
        bool found = false;
        const std::string key = std::to_string(face);
        CDBHandle it = faceMap->BeginNodes();
        for (IGCDBNode* costume = faceMap->NextNode(it); costume != nullptr && !found; costume = faceMap->NextNode(it))
            found = IsIntItem(costume, key);
        faceMap->EndNodes(it);
        if (!found)
            ReportScriptError("未定義の表情番号が使用されている:%d", face);
    }

    const std::string voice = GetOrCreateText(row, "text/voice");
    // Voice files are checked only when check_fileexist is 1; each piece from SplitVoiceNames must
    // open as a stream under "voice/".
    if (GetOrCreateInt(player->GetRootNode(), "check_avg/behavior/check_fileexist") == 1 && !voice.empty()) {
        for (const std::string& piece : SplitVoiceNames(voice)) {
            ref_ptr<IGStream> stream = OpenStreamByName(("voice/" + piece).c_str());
            if (!stream.IsValid())
                ReportScriptError("ボイスファイルが存在しない:%s", piece.c_str());
        }
    }
    return S_OK;
}

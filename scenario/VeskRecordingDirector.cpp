// The recording director (see VeskRecordingDirector.h).
#include "scenario/VeskRecordingDirector.h"

#include <cstdio>

#include "kernel/IGApp.h"
#include "kernel/VeskResult.h"
#include "scenario/IGScPlayer.h"
#include "scenario/ScenarioTree.h"
#include "scenario/ScriptMarks.h"
#include "scenario/VeskScenario.h"
#include "storage/VeskMemStream.h"

// Makes one field fit a tab-separated event line: tab, CR and LF become a backslash followed by t,
// r or n, and a backslash is doubled so each escape reads back one way.
std::string VeskRecordingDirector::EscapeField(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        // A lead byte is copied together with the byte after it, so a trail byte equal to a
        // backslash is never doubled; a lead byte that ends the text falls through as one byte.
        if (IsSjisLeadByte(uint8_t(c)) && i + 1 < text.size()) {
            out.append(text, i, 2);
            i += 2;
            continue;
        }
        if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
        ++i;
    }
    return out;
}

HRESULT VeskRecordingDirector::Attach(IGScPlayer* p)
{
    player = p;
    ++attachCount;
    return S_OK;
}

HRESULT VeskRecordingDirector::Detach()
{
    player = nullptr;
    ++detachCount;
    return S_OK;
}

HRESULT VeskRecordingDirector::FillSaveData(IGCDBNode*)
{
    return S_OK;
}

VESK_SC_SEQ_RESULT VeskRecordingDirector::ShowTextPage()
{
    // The limit is checked before counting: with pageLimit 2 the first two calls record pages and
    // the third stops the run; 0 means no limit.
    if (pageLimit > 0 && pages >= pageLimit) {
        limitReached = true;
        if (quitOnLimit)
            throw VeskAppQuitException();
        return VESK_SC_SEQ_EXIT;
    }
    ++pages;
    IGCDBNode* page = player ? player->GetPageNode() : nullptr;
    std::string label;
    int32_t line = 0;
    // The label and line come only from a VeskScenario player with a current frame; otherwise the
    // label is empty and the line is 0.
    if (auto* scenario = dynamic_cast<VeskScenario*>(player)) {
        if (const ExecFrame* frame = scenario->GetCurrentFrame()) {
            label = frame->label.fullName;
            line = frame->line;
        }
    }
    char number[32];
    std::snprintf(number, sizeof number, "%d", line);
    // Six tab-separated fields: page, label, line, read flag, name and text, for example page,
    // start, 12, 1, a name, a text.
    std::string text = "page\t" + EscapeField(label) + "\t" + number + "\t";
    std::snprintf(number, sizeof number, "%d", TreeInt(page, "page_setting/page_skip/readflag"));
    text += number;
    text += "\t" + EscapeField(TreeString(page, "text/name")) + "\t" + EscapeField(TreeString(page, "text/text"));
    events.push_back(text);
    // Each line of the page's dump becomes its own event, indented two spaces, with a trailing CR
    // dropped so CRLF and LF dumps record alike.
    if (dumpPages && page != nullptr) {
        ref_ptr<VeskMemStream> dump(new VeskMemStream());
        page->Dump(dump.Get(), 0);
        std::string bytes(dump->GetSize(), '\0');
        dump->Seek(0);
        if (!bytes.empty())
            dump->Read(bytes.data(), uint32_t(bytes.size()));
        size_t start = 0;
        // A final newline adds no empty event: after it, start equals the size and the loop ends.
        while (start < bytes.size()) {
            size_t end = bytes.find('\n', start);
            if (end == std::string::npos)
                end = bytes.size();
            std::string lineText = bytes.substr(start, end - start);
            if (!lineText.empty() && lineText.back() == '\r')
                lineText.pop_back();
            events.push_back("  " + lineText);
            start = end + 1;
        }
    }
    // onPage's result decides how the sequence goes on; without it the sequence continues.
    if (onPage)
        return onPage(player);
    return VESK_SC_SEQ_CONTINUE;
}

HRESULT VeskRecordingDirector::OnEnterLabel(const char* label)
{
    events.push_back("label\t" + EscapeField(label ? label : ""));
    return S_OK;
}

int32_t VeskRecordingDirector::RunMenu(IGCDBNode* menu)
{
    events.push_back("menu\t" + EscapeField(TreeString(menu, "menu_info/title")));
    std::vector<int32_t> shown;
    if (menu != nullptr) {
        IGCDBData* item = menu->GetData("menu_info/order");
        // Items are logged only from a long-array order, in that order, as id, show, jumpflag and
        // text; only items with a nonzero show can be picked by default.
        if (item != nullptr && item->GetType() == CDB_TYPE_LONG_ARRAY) {
            auto* order = static_cast<IGCDBDataLongArray*>(item);
            for (int32_t i = 0; i < order->GetCount(); ++i) {
                const int32_t id = order->Get(i);
                char path[64];
                std::snprintf(path, sizeof path, "menu_item/%d", id);
                IGCDBNode* node = menu->GetNode(path);
                const int32_t show = TreeInt(node, "show");
                char line[96];
                std::snprintf(line, sizeof line, "item\t%d\t%d\t%d\t", id, show, TreeInt(node, "jumpflag"));
                events.push_back(line + EscapeField(TreeString(node, "text")));
                if (show != 0)
                    shown.push_back(id);
            }
        }
    }
    int32_t chosen;
    // Queued choices are used first and in order, whether or not that item is shown; after them,
    // the first shown item is chosen.
    if (!choices.empty()) {
        chosen = choices.front();
        choices.pop_front();
    } else if (!shown.empty()) {
        chosen = shown.front();
    } else {
        // Nothing can be chosen: the run is left.
        return VESK_SC_SEQ_EXIT;
    }
    char line[48];
    std::snprintf(line, sizeof line, "choose\t%d", chosen);
    events.push_back(line);
    // The chosen id goes into the menu's result/id, and 1 is returned for every choice made.
    SetTreeInt(menu, "result/id", chosen);
    return 1;
}

HRESULT VeskRecordingDirector::CheckPage(IGScPlayer*, IGCDBNode*, IGStream*)
{
    return S_OK;
}

int32_t VeskRecordingDirector::OnSequenceCommand(IGCDBNode* page, bool checkOnly)
{
    // A check-only call records nothing and accepts the command.
    if (checkOnly)
        return 1;
    std::string line = "command\t" + EscapeField(TreeString(page, "sequence/command"));
    IGCDBData* item = page ? page->GetData("sequence/param") : nullptr;
    // Each parameter becomes one more tab field; a null one is written empty.
    if (item != nullptr && item->GetType() == CDB_TYPE_STRING_ARRAY) {
        auto* params = static_cast<IGCDBDataStringArray*>(item);
        for (int32_t i = 0; i < params->GetCount(); ++i) {
            const char* param = params->Get(i);
            line += "\t";
            line += EscapeField(param ? param : "");
        }
    }
    events.push_back(line);
    if (onCommand)
        return onCommand(player, page);
    return 1;
}

HRESULT VeskRecordingDirector::OpenHistory(IGCDBNode*, int32_t)
{
    return S_OK;
}

HRESULT VeskRecordingDirector::OnConfigChanged()
{
    return S_OK;
}

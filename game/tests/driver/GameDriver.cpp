// vesk-game-driver: runs the game's entry in this process over a title
// folder, on a clock advanced by hand, with input, message-box answers and
// probes taken from a timeline in game time, and the sound mixed in step.
//
//   vesk-game-driver [--start-tick MS] [--wall-time UNIX] [--ready first-frame|title]
//                    [--opens] [--shown] [--title-results LIST] [--desktop-input]
//                    [--desktop-folders] TITLE TIMELINE OUT
//
// OUT is the game's home, with its XDG data and settings folders inside
// (OUT/data, OUT/config); with --desktop-folders the home and the XDG
// folders are the ones the environment names, as a desktop's session
// gives them.
//
// --wall-time pins the calendar (GetSystemTimeAsFileTime, local time) at
// that UNIX second for the whole run, with local time taken as UTC (TZ).
// With --ready the driver prints "ready\tMS" (real milliseconds since its
// start) once the first frame is presented or the title waits for input,
// and ends (for the start-up benchmark).
// --title-results LIST (comma-separated numbers, e.g. "8,14") makes the
// title a test application's title menu: each time the reader's input
// leaves the title, it answers the next listed result instead of a new
// game (1 again once the list is used up).
//
// --desktop-input delivers the input as a desktop does: keys, buttons and
// cursor moves go through Qt's window-system road into the window's event
// handlers (keys to the focused window, the mouse to the window under the
// cursor), the foreground window is the one Qt has active, and a click is
// a press and its release at the same moment, inside one frame, as a quick
// hand or a touchpad's tap gives it. Without it the keys are set by hand,
// the buttons posted as messages and a click held for 50 ms.
//
// Timeline lines "MS VERB ARGS" (ms from the start; '#' starts a comment):
//   down VK | up VK | move X Y | click X Y | close | answer ok|cancel |
//   capture NAME | probe root|game|global|page|config PATH | history |
//   until TREE PATH VALUE MS   hold the later steps until the item reads VALUE
//                              (at most MS, else the step fails); the later
//                              times keep their distance to this line's time,
//                              counted from the moment the value was read |
//   set TREE PATH VALUE        write the item (a Long for a number, else a
//                              string), e.g. keys no script writes |
//   dialog ID set TEXT | type TEXT | shown | check [0|1] | select INDEX | slider V | click | key VK |
//   apply | ok | cancel
//                              acts on the open dialog (the configuration
//                              sheet, the name entry) that has an item ID,
//                              as the reader would: set puts TEXT (UTF-8;
//                              the rest of the line) into an edit box as
//                              the program's own text, type as the desktop
//                              hands typed text to the box (which takes it
//                              by the box's own rule), shown prints what
//                              the item shows (UTF-8), check
//                              clicks a check box or radio button unless it
//                              already reads so, select picks a list entry,
//                              slider drags a track bar to V and lets go,
//                              click clicks the middle of the item (which
//                              takes the keyboard focus as it would),
//                              key presses the key VK (Tab 9, Enter 13,
//                              Esc 27: the keys an item leaves to its
//                              dialog) in the item; apply, ok and cancel
//                              press the dialog's buttons. A sheet's item on
//                              a page not shown yet is found by turning the
//                              pages. |
//   tab INDEX                  clicks the open sheet's tab INDEX (from 0)
//                              as the reader would |
//   bar                        prints whether the window's menu bar is up
//                              and which of its popups is open |
//   menubar PATH [status|items]
//                              the window's menu bar, an item named by its
//                              captions joined with '/' (written without
//                              "(&X)", '&', "..." and the key after a tab,
//                              e.g. ファイル/設定): chooses it, or with
//                              status prints its state, or with items
//                              prints each item of the sub-menu it opens
//                              (captions with '/' in them, such as a
//                              save's date, cannot be named in a path).
//                              The cursor goes up into the bar's band
//                              until the bar is there, and back afterwards.
//   dialog and menubar wait (up to 3 s) for the dialog or the bar; the
//   later steps keep their own times (those that came due meanwhile run
//   right after).
//   files DIR                  lists the files the game wrote under OUT/DIR
//                              (e.g. data: the saves and screenshots) |
//   saves PREFIX               print how many save files (*.sav) whose
//                              name starts with PREFIX lie under OUT, the
//                              game's home (e.g. "auto": automatic saves;
//                              their names hold the local time) |
//   remove PATH                removes the file or folder (with all it
//                              holds) at OUT/PATH (the rest of the line),
//                              as the player or another program may while
//                              the game runs |
//   empty PATH                 cuts the file at OUT/PATH to no bytes, as
//                              another program or an editor that died
//                              leaves it |
//   readonly PATH | writable PATH
//                              makes the folder at OUT/PATH read-only, as
//                              a folder made so under the running game
//                              (for the superuser too), or writable again;
//                              the driver makes it writable at its end |
//   signal NAME...             sends the driver's process the signals
//                              named (TERM, HUP, INT), one after another,
//                              as a desktop session that ends or a
//                              terminal would
// Prints "box\tCAPTION\tTEXT" (as the box shows them), "probe\tTREE\tPATH\tVALUE",
// "history\tCOUNT\tNEWEST TEXT", "dialog\tID\tVERB\tVALUE" (VALUE: the text
// set, typed or shown, 1/0 asked of a check box, the list index, the track bar's position,
// "clicked", the key pressed, or for a button "pressed"/"disabled"), "tab\tINDEX\tclicked",
// "file\tPATH\tjpeg|png|riff|data"
// (PATH from OUT, files in name order), "menubar\tPATH\tchosen" or
// "menubar\tPATH\tenabled|disabled\tchecked|unchecked",
// "menubar\tPATH\titem\tCAPTION\tenabled|disabled" for each item of a
// sub-menu (CAPTION as the menu holds it, UTF-8),
// "bar\thidden" or "bar\tshown\tCAPTION" (the open popup's caption as
// menubar paths write it, "-" for none),
// "saves\tPREFIX\tCOUNT", "exit\tCODE";
// with --shown also "shown\tnotice|msgbox|question|name\tTEXT" for each text
// the game shows in its own notices, message boxes and yes/no questions,
// and each speaker name its text window puts on the name plate;
// with --opens also "open\tPATH\tok|fail" the first time the stream
// manager is asked for a path with that result.
// Writes OUT/NAME.png for captures and OUT/mix.wav. Exit 0 when the entry
// returned, 1 when a step failed or the game still ran after the last
// step, 2 for a bad command line.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/AppClass.h"
#include "game/GameScenarioPlayer.h"
#include "game/ShownTextObserver.h"
#include "game/WinMain.h"
#include "graphics/IGDisplay.h"
#include "graphics/VeskBg.h"
#include "kernel/IGWindow.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/Cp932.h"
#include "platform/Dialog.h"
#include "platform/Files.h"
#include "platform/Input.h"
#include "platform/Menu.h"
#include "platform/Platform.h"
#include "platform/PngCodec.h"
#include "platform/PropertySheet.h"
#include "platform/Window.h"
#include "platform/null/DesktopInput.h"
#include "platform/null/InjectedInput.h"
#include "platform/null/ManualClock.h"
#include "platform/null/PulledSound.h"
#include "platform/null/ScriptedMessageBoxes.h"
#include "platform/tests/ReadOnlyFolder.h"
#include "scenario/IGScPlayer.h"
#include "storage/IGCDBNode.h"
#include "storage/VeskStreamMng.h"

namespace {

struct Step {
    int64_t ms = 0;
    std::string verb;
    std::vector<std::string> args;
    int line = 0;
};

// After the last step the game gets this long to end by itself.
constexpr int64_t kGraceMs = 2000;

class Driver;
Driver* g_driver = nullptr;

// Real (not game) time in ms, for the start-up figures.
double RealMs()
{
    std::timespec ts{};
    std::timespec_get(&ts, TIME_UTC);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The rest of a step's line from its word `first` on, the words joined by
// one space each.
std::string WordsFrom(const std::vector<std::string>& words, size_t first)
{
    std::string out;
    for (size_t i = first; i < words.size(); ++i)
        out += (i > first ? " " : "") + words[i];
    return out;
}

// Texts are printed in UTF-8, a line break as "\n".
std::string OneLine(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

// The manual clock, with the timeline applied whenever the game waits.
class DriverClock final : public PlatformClock {
public:
    explicit DriverClock(int64_t start) : m_clock(start) {}
    int64_t NowNanoseconds() override { return m_clock.NowNanoseconds(); }
    // With --wall-time the calendar stands at that second for the whole
    // run, so that anything stamped from it is known in advance.
    int64_t WallNanoseconds() override { return m_wallNs >= 0 ? m_wallNs : m_clock.WallNanoseconds(); }
    void PinWallTime(int64_t seconds) { m_wallNs = seconds * 1'000'000'000; }
    void SleepMilliseconds(DWORD ms) override;
    ManualClock& Inner() { return m_clock; }

private:
    ManualClock m_clock;
    int64_t m_wallNs = -1;
    bool m_inside = false;
};

// The reader's hands: set by hand (InjectedInput), or on the desktop's
// road (DesktopInput).
class DriverInput {
public:
    explicit DriverInput(bool desktop)
    {
        if (desktop)
            m_desktop = std::make_unique<DesktopInput>();
        else
            m_injected = std::make_unique<InjectedInput>();
    }
    bool Desktop() const { return m_desktop != nullptr; }
    void Press(int key) { m_desktop ? m_desktop->Press(key) : m_injected->Press(key); }
    void Release(int key) { m_desktop ? m_desktop->Release(key) : m_injected->Release(key); }
    void MoveCursor(int x, int y) { m_desktop ? m_desktop->MoveCursor(x, y) : m_injected->MoveCursor(x, y); }
    void SetForeground(HWND hwnd) { m_desktop ? m_desktop->SetForeground(hwnd) : m_injected->SetForeground(hwnd); }

private:
    std::unique_ptr<InjectedInput> m_injected;
    std::unique_ptr<DesktopInput> m_desktop;
};

class Driver {
public:
    Driver(std::vector<Step> steps, std::string out, int64_t startNs, bool desktopInput)
        : m_steps(steps.begin(), steps.end()), m_out(std::move(out)), m_startNs(startNs), m_input(desktopInput)
    {
    }

    int64_t Elapsed(DriverClock& clock) const { return (clock.NowNanoseconds() - m_startNs) / 1'000'000; }

    void OnTime(DriverClock& clock)
    {
        const int64_t now = Elapsed(clock);
        PullSound(now);
        if (!m_foreground) {
            if (HWND hwnd = GameWindow()) {
                m_input.SetForeground(hwnd);
                m_foreground = true;
                // The cursor starts over the middle of the picture: at the
                // top-left corner it would sit in the menu bar's band, which
                // takes every key from the game.
                POINT centre{400, 300};
                ClientToScreen(hwnd, &centre);
                m_input.MoveCursor(centre.x, centre.y);
            }
        }
        if (m_holding && !CheckUntil(now))
            Finish(1);
        if (m_waiting && !RetryWaiting(now))
            Finish(1);
        ReleaseOldTokens(now);
        while (!m_holding && !m_waiting && !m_steps.empty() && m_steps.front().ms <= now) {
            const Step step = m_steps.front();
            m_steps.pop_front();
            if (!Apply(step)) {
                std::fprintf(stderr, "line %d: step failed: %s\n", step.line, step.verb.c_str());
                Finish(1);
            }
        }
        ReportBoxes();
        if (!m_ready.empty() && IsReady()) {
            std::printf("ready\t%.3f\n", RealMs() - m_realStart);
            std::fflush(stdout);
            std::_Exit(0);
        }
        if (m_ready.empty() && m_steps.empty() && !m_holding && !m_waiting && now > m_lastMs + kGraceMs) {
            std::fprintf(stderr, "the game still runs after the last step\n");
            Finish(1);
        }
    }

    void SetLastMs(int64_t ms) { m_lastMs = ms; }
    void SetReady(std::string ready) { m_ready = std::move(ready); }
    ScriptedMessageBoxes& Boxes() { return m_boxes; }

    [[noreturn]] void Finish(int code)
    {
        ReportBoxes();
        WriteMix();
        // _Exit destroys nothing: the folders held read-only are let go here.
        m_readOnly.clear();
        std::printf("exit\t%d\n", code);
        std::fflush(stdout);
        std::_Exit(code == 0 ? 0 : code);
    }

    void ReportBoxes()
    {
        const auto& shown = m_boxes.shown();
        for (; m_reported < shown.size(); ++m_reported)
            std::printf("box\t%s\t%s\n", Cp932ToShownUtf8(shown[m_reported].caption).c_str(),
                        OneLine(Cp932ToShownUtf8(shown[m_reported].text)).c_str());
        std::fflush(stdout);
    }

    void WriteMix()
    {
        const uint32_t dataBytes = static_cast<uint32_t>(m_mix.size() * 2);
        std::vector<uint8_t> file;
        auto put32 = [&file](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                file.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        auto put16 = [&file](uint16_t v) {
            file.push_back(static_cast<uint8_t>(v));
            file.push_back(static_cast<uint8_t>(v >> 8));
        };
        auto tag = [&file](const char* t) { file.insert(file.end(), t, t + 4); };
        tag("RIFF");
        put32(36 + dataBytes);
        tag("WAVE");
        tag("fmt ");
        put32(16);
        put16(1);
        put16(2);
        put32(44100);
        put32(44100 * 4);
        put16(4);
        put16(16);
        tag("data");
        put32(dataBytes);
        for (int16_t s : m_mix)
            put16(static_cast<uint16_t>(s));
        FileReplace((m_out + "/mix.wav").c_str(), file.data(), file.size());
    }

private:
    bool IsReady()
    {
        if (m_ready == "title") {
            AppClass* app = AppClass::GetInstance();
            return app != nullptr && app->IsWaitingAtTitle();
        }
        IGDisplay* display = AppDisplay();
        if (display == nullptr)
            return false;
        if (!m_probe.IsValid()) {
            m_probe = ref_ptr<VeskBg>(new VeskBg);
            m_probe->Create(800, 600, false, false);
        }
        return SUCCEEDED(display->CaptureScreen(m_probe.Get()));
    }

    void PullSound(int64_t now)
    {
        const uint64_t frames = static_cast<uint64_t>(now) * 44100 / 1000;
        if (frames <= m_pulled)
            return;
        std::vector<int16_t> chunk((frames - m_pulled) * 2, 0);
        // Without a device (not yet open) the time stays silent.
        PullSoundFrames(chunk.data(), static_cast<uint32_t>(frames - m_pulled));
        m_mix.insert(m_mix.end(), chunk.begin(), chunk.end());
        m_pulled = frames;
    }

    // The application's display, asked of the application itself (the
    // published service would keep an answer asked for before it exists).
    static IGDisplay* AppDisplay()
    {
        AppClass* app = AppClass::GetInstance();
        return app != nullptr ? app->GetDisplay() : nullptr;
    }

    static HWND GameWindow()
    {
        AppClass* app = AppClass::GetInstance();
        IGWindow* window = app != nullptr ? app->GetWindow() : nullptr;
        return window != nullptr ? window->GetHandle() : nullptr;
    }

    bool Apply(const Step& step)
    {
        const auto arg = [&step](size_t i) { return i < step.args.size() ? step.args[i] : std::string(); };
        if (step.verb == "down" || step.verb == "up") {
            const int key = std::atoi(arg(0).c_str());
            if (key <= 0)
                return false;
            if (step.verb == "down")
                m_input.Press(key);
            else
                m_input.Release(key);
            if (!m_input.Desktop())
                PostButtonMessage(key, step.verb == "down");
            return true;
        }
        if (step.verb == "move" || step.verb == "click") {
            POINT point{std::atoi(arg(0).c_str()), std::atoi(arg(1).c_str())};
            if (HWND hwnd = GameWindow())
                ClientToScreen(hwnd, &point);
            m_input.MoveCursor(point.x, point.y);
            if (step.verb == "click" && m_input.Desktop()) {
                // A quick hand: the press and its release come together.
                m_input.Press(VK_LBUTTON);
                m_input.Release(VK_LBUTTON);
            } else if (step.verb == "click") {
                m_input.Press(VK_LBUTTON);
                PostButtonMessage(VK_LBUTTON, true);
                // Released on the next step of time, so the game sees a
                // press and a release.
                m_steps.push_front(Step{step.ms, "up", {std::to_string(VK_LBUTTON)}, step.line});
                m_steps.front().ms = step.ms + 50;
            }
            return true;
        }
        if (step.verb == "close") {
            HWND hwnd = GameWindow();
            if (hwnd == nullptr)
                return false;
            PostMessageA(hwnd, WM_CLOSE, 0, 0);
            return true;
        }
        if (step.verb == "answer") {
            if (arg(0) == "ok")
                m_boxes.Answer(IDOK);
            else if (arg(0) == "cancel")
                m_boxes.Answer(IDCANCEL);
            else
                return false;
            return true;
        }
        if (step.verb == "capture")
            return Capture(arg(0));
        if (step.verb == "probe")
            return Probe(arg(0), arg(1));
        if (step.verb == "history")
            return History();
        if (step.verb == "bar")
            return Bar();
        if (step.verb == "until") {
            const std::string limitText = arg(3);
            char* end = nullptr;
            const long long limit = std::strtoll(limitText.c_str(), &end, 10);
            if (step.args.size() != 4 || end == limitText.c_str() || *end != '\0' || limit < 0 ||
                TreeNode(arg(0)) == nullptr)
                return false;
            m_until = step;
            m_untilLimit = limit;
            m_holding = true;
            return true;
        }
        if (step.verb == "set")
            return step.args.size() == 3 && SetItem(arg(0), arg(1), arg(2));
        if (step.verb == "saves")
            return step.args.size() == 1 && Saves(arg(0));
        if (step.verb == "signal")
            return SendSignals(step.args);
        if (step.verb == "files")
            return step.args.size() == 1 && ListFiles(step.args[0]);
        if (step.verb == "remove")
            return Remove(WordsFrom(step.args, 0));
        if (step.verb == "empty")
            return Empty(WordsFrom(step.args, 0));
        if (step.verb == "readonly")
            return MakeReadOnly(WordsFrom(step.args, 0));
        if (step.verb == "writable")
            return m_readOnly.erase(WordsFrom(step.args, 0)) == 1;
        if (step.verb == "dialog" || step.verb == "menubar" || step.verb == "tab") {
            // Checked at once; acted on when the dialog or the bar is there.
            const bool wellFormed = step.verb == "dialog"  ? DialogStepIsWellFormed(step)
                                    : step.verb == "tab" ? step.args.size() == 1 && IsNumber(step.args[0])
                                                         : MenubarStepIsWellFormed(step);
            if (!wellFormed)
                return false;
            m_waitStep = step;
            m_waiting = true;
            m_cursorMoved = false;
            m_menuSeenMs = -1;
            return RetryWaiting(step.ms);
        }
        return false;
    }

    // "signal NAME...": each signal raised in this thread, so that it is
    // handled before the next one is sent and before the game goes on.
    static bool SendSignals(const std::vector<std::string>& names)
    {
        std::vector<int> numbers;
        for (const std::string& name : names) {
            if (name == "TERM")
                numbers.push_back(SIGTERM);
            else if (name == "HUP")
                numbers.push_back(SIGHUP);
            else if (name == "INT")
                numbers.push_back(SIGINT);
            else
                return false;
        }
        for (int number : numbers)
            std::raise(number);
        return !numbers.empty();
    }

    // "saves PREFIX": the save files the game wrote so far under its home
    // (the driver's OUT folder), counted by the start of their names.
    bool Saves(const std::string& prefix) const
    {
        std::error_code ec;
        size_t count = 0;
        for (auto it = std::filesystem::recursive_directory_iterator(m_out, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (it->is_regular_file(ec) && name.rfind(prefix, 0) == 0 && name.size() > 4 &&
                name.compare(name.size() - 4, 4, ".sav") == 0)
                ++count;
        }
        std::printf("saves\t%s\t%zu\n", prefix.c_str(), count);
        std::fflush(stdout);
        return !ec;
    }

    static IGCDBNode* TreeNode(const std::string& tree)
    {
        IGScPlayer* player = GetScenarioPlayer();
        if (player == nullptr)
            return nullptr;
        return tree == "root"     ? player->GetRootNode()
               : tree == "game"   ? player->GetGameNode()
               : tree == "global" ? player->GetGlobalNode()
               : tree == "page"   ? player->GetPageNode()
               : tree == "config" ? player->GetConfigNode()
                                  : nullptr;
    }

    static std::string ItemText(IGCDBNode* node, const std::string& path)
    {
        std::string value = "(none)";
        if (IGCDBData* item = node != nullptr ? node->GetData(path.c_str()) : nullptr) {
            if (item->GetType() == CDB_TYPE_LONG)
                value = std::to_string(static_cast<IGCDBDataLong*>(item)->Get());
            else if (item->GetType() == CDB_TYPE_STRING)
                value = Cp932ToUtf8(static_cast<IGCDBDataString*>(item)->Get());
        }
        return value;
    }

    static bool IsNumber(const std::string& text)
    {
        size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
        if (i >= text.size())
            return false;
        for (; i < text.size(); ++i)
            if (text[i] < '0' || text[i] > '9')
                return false;
        return text.size() < 11;
    }

    static bool SetItem(const std::string& tree, const std::string& path, const std::string& value)
    {
        IGCDBNode* node = TreeNode(tree);
        if (node == nullptr || path.empty())
            return false;
        if (IsNumber(value)) {
            IGCDBDataLong* item = node->GetOrCreateLong(path.c_str());
            if (item == nullptr)
                return false;
            item->Set(static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10)));
            return true;
        }
        IGCDBDataString* item = node->GetOrCreateString(path.c_str());
        if (item == nullptr)
            return false;
        item->Set(Utf8ToCp932(value).c_str());
        return true;
    }

    // True while waiting is still fine; releases the held steps once the
    // item reads the value, shifting their times by the wait.
    bool CheckUntil(int64_t now)
    {
        if (ItemText(TreeNode(m_until.args[0]), m_until.args[1]) == m_until.args[2]) {
            m_holding = false;
            const int64_t shift = now - m_until.ms;
            for (Step& later : m_steps)
                later.ms += shift;
            m_lastMs += shift;
            return true;
        }
        if (now <= m_until.ms + m_untilLimit)
            return true;
        std::fprintf(stderr, "line %d: until %s %s %s: not reached within %lld ms (now %s)\n", m_until.line,
                     m_until.args[0].c_str(), m_until.args[1].c_str(), m_until.args[2].c_str(),
                     static_cast<long long>(m_untilLimit),
                     ItemText(TreeNode(m_until.args[0]), m_until.args[1]).c_str());
        return false;
    }

    // The mouse buttons reach the game as window messages (the key state
    // alone is not read for them), at the cursor's place in the window.
    static void PostButtonMessage(int key, bool down)
    {
        UINT message = 0;
        WPARAM held = 0;
        switch (key) {
        case VK_LBUTTON: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; held = MK_LBUTTON; break;
        case VK_RBUTTON: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; held = MK_RBUTTON; break;
        case VK_MBUTTON: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; held = MK_MBUTTON; break;
        default: return;
        }
        HWND hwnd = GameWindow();
        if (hwnd == nullptr)
            return;
        POINT point{0, 0};
        GetCursorPos(&point);
        ScreenToClient(hwnd, &point);
        PostMessageA(hwnd, message, down ? held : 0, MAKELPARAM(point.x, point.y));
    }

    bool Capture(const std::string& name)
    {
        IGDisplay* display = AppDisplay();
        if (display == nullptr || name.empty() || name.find('/') != std::string::npos)
            return false;
        ref_ptr<VeskBg> frame(new VeskBg);
        if (FAILED(frame->Create(800, 600, false, false)) || FAILED(display->CaptureScreen(frame.Get())))
            return false;
        int32_t w = 0, h = 0;
        frame->GetSize(&w, &h);
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
        std::vector<const uint8_t*> rows(static_cast<size_t>(h));
        for (int32_t y = 0; y < h; ++y) {
            const uint32_t* src = frame->GetRowTable()[y];
            uint8_t* dst = rgb.data() + static_cast<size_t>(y) * w * 3;
            for (int32_t x = 0; x < w; ++x) {
                dst[x * 3 + 0] = static_cast<uint8_t>(src[x] >> 16);
                dst[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
                dst[x * 3 + 2] = static_cast<uint8_t>(src[x]);
            }
            rows[static_cast<size_t>(y)] = dst;
        }
        std::vector<uint8_t> png;
        if (!PngEncode(&png, static_cast<uint32_t>(w), static_cast<uint32_t>(h), false, rows.data()))
            return false;
        return FileReplace((m_out + "/" + name + ".png").c_str(), png.data(), png.size());
    }

    static bool Probe(const std::string& tree, const std::string& path)
    {
        IGScPlayer* player = GetScenarioPlayer();
        if (player == nullptr || path.empty())
            return false;
        IGCDBNode* node = tree == "root"     ? player->GetRootNode()
                          : tree == "game"   ? player->GetGameNode()
                          : tree == "global" ? player->GetGlobalNode()
                          : tree == "page"   ? player->GetPageNode()
                          : tree == "config" ? player->GetConfigNode()
                                             : nullptr;
        if (node == nullptr)
            return false;
        std::string value = "(none)";
        if (IGCDBData* item = node->GetData(path.c_str())) {
            if (item->GetType() == CDB_TYPE_LONG)
                value = std::to_string(static_cast<IGCDBDataLong*>(item)->Get());
            else if (item->GetType() == CDB_TYPE_STRING)
                value = static_cast<IGCDBDataString*>(item)->Get();
        }
        std::printf("probe\t%s\t%s\t%s\n", tree.c_str(), path.c_str(), OneLine(Cp932ToUtf8(value)).c_str());
        std::fflush(stdout);
        return true;
    }

    // "bar": whether the window shows its menu bar and which popup of it is
    // open (by the test the menu-bar manager uses: the popup's first item
    // has a place on the screen).
    static bool Bar()
    {
        HWND hwnd = GameWindow();
        HMENU bar = hwnd != nullptr ? GetMenu(hwnd) : nullptr;
        if (bar == nullptr) {
            std::printf("bar\thidden\n");
            std::fflush(stdout);
            return true;
        }
        std::string open = "-";
        for (int i = 0; i < GetMenuItemCount(bar); ++i) {
            HMENU popup = GetSubMenu(bar, i);
            RECT r{0, 0, 0, 0};
            if (popup == nullptr || !GetMenuItemRect(hwnd, popup, 0, &r) || r.right - r.left + r.bottom - r.top == 0)
                continue;
            char caption[256] = {};
            MENUITEMINFOA info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_STRING;
            info.dwTypeData = caption;
            info.cch = sizeof caption;
            GetMenuItemInfoA(bar, UINT(i), TRUE, &info);
            open = PlainCaption(Cp932ToUtf8(caption));
        }
        std::printf("bar\tshown\t%s\n", open.c_str());
        std::fflush(stdout);
        return true;
    }

    // "history": the player's history, its length and the newest entry's
    // text, as "history\tCOUNT\tTEXT".
    static bool History()
    {
        IGScPlayer* player = GetScenarioPlayer();
        if (player == nullptr)
            return false;
        const int32_t count = player->GetHistoryCount();
        std::string text = "(none)";
        if (IGCDBNode* entry = count > 0 ? player->GetHistoryAt(count - 1) : nullptr)
            if (IGCDBData* item = entry->GetData("text/text"); item != nullptr && item->GetType() == CDB_TYPE_STRING)
                text = static_cast<IGCDBDataString*>(item)->Get();
        std::printf("history\t%d\t%s\n", count, OneLine(Cp932ToUtf8(text)).c_str());
        std::fflush(stdout);
        return true;
    }

    // ---- dialog and menubar -------------------------------------------

    enum class Outcome { Done, NotYet, Failed };

    static constexpr int64_t kWaitLimitMs = 3000;
    static constexpr int64_t kMenuReachMs = 100;

    // True while waiting is still fine. The later steps keep their times,
    // so that a timeline's times stay those of the mix and the captures.
    bool RetryWaiting(int64_t now)
    {
        const Outcome outcome = m_waitStep.verb == "dialog" ? DialogStep(m_waitStep)
                                : m_waitStep.verb == "tab"  ? TabStep(m_waitStep)
                                                            : MenubarStep(m_waitStep, now);
        if (outcome == Outcome::Failed)
            return false;
        if (outcome == Outcome::Done) {
            m_waiting = false;
            return true;
        }
        if (now <= m_waitStep.ms + kWaitLimitMs)
            return true;
        std::fprintf(stderr, "line %d: %s %s: %s not there within %lld ms\n", m_waitStep.line,
                     m_waitStep.verb.c_str(), m_waitStep.args.empty() ? "" : m_waitStep.args[0].c_str(),
                     m_waitStep.verb == "dialog" ? "no dialog with that item"
                     : m_waitStep.verb == "tab"  ? "no sheet with that tab"
                                                 : "the item or the menu bar",
                     static_cast<long long>(kWaitLimitMs));
        return false;
    }

    static bool DialogStepIsWellFormed(const Step& step)
    {
        if (step.args.size() < 2 || !IsNumber(step.args[0]))
            return false;
        const std::string& verb = step.args[1];
        if (verb == "set" || verb == "type")
            return true;
        if (verb == "check")
            return step.args.size() == 2 || (step.args.size() == 3 && (step.args[2] == "0" || step.args[2] == "1"));
        if (verb == "select" || verb == "slider" || verb == "key")
            return step.args.size() == 3 && IsNumber(step.args[2]);
        return step.args.size() == 2 &&
               (verb == "click" || verb == "shown" || verb == "apply" || verb == "ok" || verb == "cancel");
    }

    // The item with the id in the top dialog: its own, the shown page's of
    // a sheet, else the first page that has it (the pages are turned as the
    // reader would turn them). Null while there is none.
    static HWND FindDialogItem(HWND top, int id)
    {
        if (top == nullptr)
            return nullptr;
        if (HWND item = GetDlgItem(top, id))
            return item;
        HWND page = PropSheetCurrentPage(top);
        if (page == nullptr)
            return nullptr;
        if (HWND item = GetDlgItem(page, id))
            return item;
        // A sheet has a handful of pages; a turn past the last one does
        // nothing.
        for (WPARAM index = 0; index < 16; ++index) {
            SendMessageA(top, PSM_SETCURSEL, index, 0);
            if (HWND shown = PropSheetCurrentPage(top); shown != nullptr && shown != page) {
                page = shown;
                if (HWND item = GetDlgItem(shown, id))
                    return item;
            }
        }
        return nullptr;
    }

    // A pointer token for an item, as its own notifications carry; kept
    // until the posted messages have surely been handled.
    LPARAM TokenFor(HWND item)
    {
        const LPARAM token = PointerToLParam(item);
        m_tokens.push_back({m_nowMs, token});
        return token;
    }

    void ReleaseOldTokens(int64_t now)
    {
        m_nowMs = now;
        while (!m_tokens.empty() && m_tokens.front().first + 1000 < now) {
            ReleasePointerLParam(m_tokens.front().second);
            m_tokens.pop_front();
        }
    }

    void PrintDialog(const Step& step, const std::string& value)
    {
        std::printf("dialog\t%s\t%s\t%s\n", step.args[0].c_str(), step.args[1].c_str(), OneLine(value).c_str());
        std::fflush(stdout);
    }

    // What reaches the game is posted, as the reader's input would be: a
    // click's answer may open a message box, which must not wait inside
    // this step. Typing sends, as the edit box itself does.
    Outcome DialogStep(const Step& step)
    {
        const int id = std::atoi(step.args[0].c_str());
        HWND top = TopDialogForTesting();
        HWND item = FindDialogItem(top, id);
        if (item == nullptr)
            return Outcome::NotYet;
        const std::string& verb = step.args[1];
        HWND parent = GetParent(item);
        if (verb == "set") {
            const std::string text = WordsFrom(step.args, 2);
            SetWindowTextA(item, Utf8ToCp932(text).c_str());
            PrintDialog(step, text);
            return Outcome::Done;
        }
        if (verb == "type") {
            const std::string text = WordsFrom(step.args, 2);
            if (!TypeIntoItemForTesting(item, text.c_str()))
                return Outcome::Failed;
            PrintDialog(step, text);
            return Outcome::Done;
        }
        if (verb == "shown") {
            PrintDialog(step, ShownItemTextForTesting(item));
            return Outcome::Done;
        }
        if (verb == "check") {
            const bool want = step.args.size() < 3 || step.args[2] == "1";
            const bool now = SendMessageA(item, BM_GETCHECK, 0, 0) == BST_CHECKED;
            if (!IsWindowEnabled(item)) {
                PrintDialog(step, "disabled");
                return Outcome::Done;
            }
            if (now != want)
                PostMessageA(item, BM_CLICK, 0, 0);
            PrintDialog(step, want ? "1" : "0");
            return Outcome::Done;
        }
        if (verb == "select") {
            const int index = std::atoi(step.args[2].c_str());
            if (index < 0 || index >= static_cast<int>(SendMessageA(item, CB_GETCOUNT, 0, 0)))
                return Outcome::Failed;
            SendMessageA(item, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
            PostMessageA(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), TokenFor(item));
            PrintDialog(step, std::to_string(index));
            return Outcome::Done;
        }
        if (verb == "click") {
            if (!ClickItemForTesting(item))
                return Outcome::Failed;
            PrintDialog(step, "clicked");
            return Outcome::Done;
        }
        if (verb == "key") {
            // What the item queues for a key it leaves to its dialog.
            PostMessageA(item, WM_KEYDOWN, static_cast<WPARAM>(std::atoi(step.args[2].c_str())), 1);
            PrintDialog(step, step.args[2]);
            return Outcome::Done;
        }
        if (verb == "slider") {
            SendMessageA(item, TBM_SETPOS, TRUE, std::atoi(step.args[2].c_str()));
            const int position = static_cast<int>(SendMessageA(item, TBM_GETPOS, 0, 0));
            const LPARAM token = TokenFor(item);
            PostMessageA(parent, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), token);
            PostMessageA(parent, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), token);
            PostMessageA(parent, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), token);
            PrintDialog(step, std::to_string(position));
            return Outcome::Done;
        }
        // The buttons: a dialog's own item (the name entry's OK, which is
        // disabled while a name is empty), else the sheet's.
        const int button = verb == "ok" ? IDOK : verb == "cancel" ? IDCANCEL : ID_APPLY_NOW;
        if (HWND own = GetDlgItem(top, button)) {
            if (!IsWindowEnabled(own)) {
                PrintDialog(step, "disabled");
                return Outcome::Done;
            }
            PostMessageA(own, BM_CLICK, 0, 0);
        } else {
            PostMessageA(top, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        }
        PrintDialog(step, "pressed");
        return Outcome::Done;
    }

    // "tab INDEX": a click on the open sheet's tab, as the reader gives it.
    static Outcome TabStep(const Step& step)
    {
        HWND top = TopDialogForTesting();
        if (top == nullptr || PropSheetCurrentPage(top) == nullptr)
            return Outcome::NotYet;
        if (!PropSheetClickTabForTesting(top, std::atoi(step.args[0].c_str())))
            return Outcome::Failed;
        std::printf("tab\t%s\tclicked\n", step.args[0].c_str());
        std::fflush(stdout);
        return Outcome::Done;
    }

    static bool MenubarStepIsWellFormed(const Step& step)
    {
        return !step.args.empty() && step.args.size() <= 2 &&
               (step.args.size() == 1 || step.args[1] == "status" || step.args[1] == "items");
    }

    // A caption as the path names it: no "(&X)", no '&' ("&&" is one),
    // nothing from a tab on, no "..." at the end.
    static std::string PlainCaption(const std::string& caption)
    {
        std::string text = caption.substr(0, caption.find('\t'));
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '(' && i + 3 < text.size() && text[i + 1] == '&' && text[i + 3] == ')') {
                i += 3;
                continue;
            }
            if (text[i] == '&') {
                if (i + 1 < text.size() && text[i + 1] == '&')
                    out += '&', ++i;
                continue;
            }
            out += text[i];
        }
        while (out.size() >= 3 && out.compare(out.size() - 3, 3, "...") == 0)
            out.resize(out.size() - 3);
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        return out;
    }

    // The menu and position of the item the path names, or false.
    static bool FindMenuItem(HMENU bar, const std::string& path, HMENU* menu, UINT* position)
    {
        HMENU level = bar;
        size_t start = 0;
        for (;;) {
            const size_t slash = path.find('/', start);
            const std::string want = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            const int count = level != nullptr ? GetMenuItemCount(level) : -1;
            int found = -1;
            for (int i = 0; i < count && found < 0; ++i) {
                char caption[256] = {};
                MENUITEMINFOA info{};
                info.cbSize = sizeof info;
                info.fMask = MIIM_STRING | MIIM_SUBMENU | MIIM_FTYPE;
                info.dwTypeData = caption;
                info.cch = sizeof caption;
                if (!GetMenuItemInfoA(level, UINT(i), TRUE, &info) || (info.fType & MFT_SEPARATOR))
                    continue;
                const std::string text = Cp932ToUtf8(caption);
                if (text == want || PlainCaption(text) == want)
                    found = i;
            }
            if (found < 0)
                return false;
            if (slash == std::string::npos) {
                *menu = level;
                *position = UINT(found);
                return true;
            }
            level = GetSubMenu(level, found);
            start = slash + 1;
        }
    }

    Outcome MenubarStep(const Step& step, int64_t now)
    {
        HWND hwnd = GameWindow();
        if (hwnd == nullptr)
            return Outcome::NotYet;
        HMENU bar = GetMenu(hwnd);
        // The bar is brought up first and brought up to date with the
        // game's state a frame later: like the reader's hand, the step
        // takes a moment to reach the item.
        if (bar != nullptr && m_menuSeenMs < 0)
            m_menuSeenMs = now;
        if (bar == nullptr || now < m_menuSeenMs + kMenuReachMs) {
            // Up into the band along the top edge, where the bar comes.
            if (!m_cursorMoved) {
                GetCursorPos(&m_cursorBefore);
                POINT band{400, 4};
                ClientToScreen(hwnd, &band);
                m_input.MoveCursor(band.x, band.y);
                m_cursorMoved = true;
            }
            return Outcome::NotYet;
        }
        HMENU menu = nullptr;
        UINT position = 0;
        if (!FindMenuItem(bar, step.args[0], &menu, &position))
            return Outcome::NotYet;
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
        GetMenuItemInfoA(menu, position, TRUE, &info);
        const bool enabled = (info.fState & MFS_GRAYED) == 0;
        if (step.args.size() == 2 && step.args[1] == "items") {
            if (info.hSubMenu == nullptr) {
                std::fprintf(stderr, "line %d: menubar %s: not a sub-menu\n", step.line, step.args[0].c_str());
                return Outcome::Failed;
            }
            const int count = GetMenuItemCount(info.hSubMenu);
            for (int i = 0; i < count; ++i) {
                char caption[256] = {};
                MENUITEMINFOA item{};
                item.cbSize = sizeof item;
                item.fMask = MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
                item.dwTypeData = caption;
                item.cch = sizeof caption;
                if (!GetMenuItemInfoA(info.hSubMenu, UINT(i), TRUE, &item) || (item.fType & MFT_SEPARATOR))
                    continue;
                std::printf("menubar\t%s\titem\t%s\t%s\n", step.args[0].c_str(), Cp932ToUtf8(caption).c_str(),
                            (item.fState & MFS_GRAYED) == 0 ? "enabled" : "disabled");
            }
        } else if (step.args.size() == 2) {
            std::printf("menubar\t%s\t%s\t%s\n", step.args[0].c_str(), enabled ? "enabled" : "disabled",
                        (info.fState & MFS_CHECKED) ? "checked" : "unchecked");
        } else {
            // The reader can choose neither a greyed item, nor a sub-menu's
            // title, nor anything while the window takes no input.
            if (!enabled || info.hSubMenu != nullptr || !IsWindowEnabled(hwnd)) {
                std::fprintf(stderr, "line %d: menubar %s: not a command that can be chosen now\n", step.line,
                             step.args[0].c_str());
                return Outcome::Failed;
            }
            PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(info.wID, 0), 0);
            std::printf("menubar\t%s\tchosen\n", step.args[0].c_str());
        }
        std::fflush(stdout);
        if (m_cursorMoved)
            m_input.MoveCursor(m_cursorBefore.x, m_cursorBefore.y);
        m_cursorMoved = false;
        return Outcome::Done;
    }

    // "remove PATH": OUT/PATH goes, whatever it holds; false when nothing
    // was there.
    bool Remove(const std::string& path) const
    {
        if (path.empty() || path.find("..") != std::string::npos || path[0] == '/')
            return false;
        std::error_code ec;
        return std::filesystem::remove_all(std::filesystem::path(m_out) / path, ec) > 0 && !ec;
    }

    // "empty PATH": the file cut to no bytes.
    bool Empty(const std::string& path) const
    {
        if (path.empty() || path.find("..") != std::string::npos || path[0] == '/')
            return false;
        std::error_code ec;
        const std::filesystem::path file = std::filesystem::path(m_out) / path;
        if (!std::filesystem::is_regular_file(file, ec))
            return false;
        std::filesystem::resize_file(file, 0, ec);
        return !ec;
    }

    // "readonly PATH": held read-only until "writable PATH" or the end.
    bool MakeReadOnly(const std::string& path)
    {
        if (path.empty() || path.find("..") != std::string::npos || path[0] == '/' || m_readOnly.count(path) != 0)
            return false;
        auto folder = std::make_unique<ReadOnlyFolder>(std::filesystem::path(m_out) / path);
        if (!folder->holds())
            return false;
        m_readOnly.emplace(path, std::move(folder));
        return true;
    }

    // "files DIR": what lies under OUT/DIR, by the first bytes of each.
    bool ListFiles(const std::string& dir) const
    {
        if (dir.empty() || dir.find("..") != std::string::npos || dir[0] == '/')
            return false;
        std::error_code ec;
        std::vector<std::string> found;
        const std::filesystem::path base(m_out);
        for (auto it = std::filesystem::recursive_directory_iterator(base / dir, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec))
                found.push_back(std::filesystem::relative(it->path(), base, ec).generic_string());
        if (ec)
            return false;
        std::sort(found.begin(), found.end());
        for (const std::string& path : found) {
            unsigned char head[4] = {};
            std::ifstream(base / path, std::ios::binary).read(reinterpret_cast<char*>(head), sizeof head);
            const char* kind = head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF ? "jpeg"
                               : std::memcmp(head, "\x89PNG", 4) == 0          ? "png"
                               : std::memcmp(head, "RIFF", 4) == 0              ? "riff"
                                                                                : "data";
            std::printf("file\t%s\t%s\n", path.c_str(), kind);
        }
        std::fflush(stdout);
        return true;
    }

    Step m_waitStep;
    bool m_waiting = false;
    bool m_cursorMoved = false;
    int64_t m_menuSeenMs = -1;
    POINT m_cursorBefore{0, 0};
    std::deque<std::pair<int64_t, LPARAM>> m_tokens;
    int64_t m_nowMs = 0;

    // ---- end of dialog and menubar ------------------------------------

    std::deque<Step> m_steps;
    Step m_until;
    int64_t m_untilLimit = 0;
    bool m_holding = false;
    std::string m_out;
    // The folders under OUT held read-only, by their paths from OUT.
    std::map<std::string, std::unique_ptr<ReadOnlyFolder>> m_readOnly;
    int64_t m_startNs;
    int64_t m_lastMs = 0;
    uint64_t m_pulled = 0;
    std::vector<int16_t> m_mix;
    DriverInput m_input;
    ScriptedMessageBoxes m_boxes;
    size_t m_reported = 0;
    bool m_foreground = false;
    std::string m_ready;
    ref_ptr<VeskBg> m_probe;
    double m_realStart = RealMs();
};

void DriverClock::SleepMilliseconds(DWORD ms)
{
    m_clock.SleepMilliseconds(ms);
    // Steps may pump nothing, but guard against a step that waits.
    if (m_inside || g_driver == nullptr)
        return;
    m_inside = true;
    g_driver->OnTime(*this);
    m_inside = false;
}

// The stream manager's opens, each path and result printed once; opens
// may come from loader threads.
void ReportOpen(const char* path, bool opened)
{
    static std::mutex lock;
    static std::set<std::pair<std::string, bool>> seen;
    std::lock_guard<std::mutex> hold(lock);
    if (!seen.insert({path, opened}).second)
        return;
    std::printf("open\t%s\t%s\n", Cp932ToUtf8(path).c_str(), opened ? "ok" : "fail");
    std::fflush(stdout);
}

// A text the game shows in its own boxes, printed as it appears.
void ReportShown(const char* kind, const char* text)
{
    std::printf("shown\t%s\t%s\n", kind, OneLine(Cp932ToUtf8(text)).c_str());
    std::fflush(stdout);
}

bool ReadTimeline(const std::string& path, std::vector<Step>* steps)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    int number = 0;
    int64_t last = 0;
    while (std::getline(in, line)) {
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        Step step;
        step.line = number;
        if (!(words >> step.ms))
            continue;
        if (!(words >> step.verb) || step.ms < last)
            return false;
        for (std::string word; words >> word;)
            step.args.push_back(word);
        last = step.ms;
        steps->push_back(step);
    }
    return true;
}

// "8,14": the title results a test title menu answers, each 1-18 or
// any other number (the default action).
bool ParseTitleResults(const std::string& list, std::vector<int32_t>* results)
{
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');) {
        char* end = nullptr;
        const long long value = std::strtoll(item.c_str(), &end, 10);
        if (item.empty() || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
            return false;
        results->push_back(static_cast<int32_t>(value));
    }
    return !results->empty();
}

int Usage()
{
    std::fprintf(stderr, "usage: vesk-game-driver [--start-tick MS] [--wall-time UNIX] [--ready first-frame|title] "
                         "[--opens] [--shown] [--title-results LIST] [--desktop-input] [--desktop-folders] "
                         "TITLE TIMELINE OUT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int64_t startTick = 1'000'000;
    int64_t wallTime = -1;
    std::string ready;
    bool opens = false;
    bool shown = false;
    bool desktopInput = false;
    bool desktopFolders = false;
    std::vector<int32_t> titleResults;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--opens") {
            opens = true;
        } else if (arg == "--desktop-input") {
            desktopInput = true;
        } else if (arg == "--desktop-folders") {
            desktopFolders = true;
        } else if (arg == "--shown") {
            shown = true;
        } else if (arg == "--ready" && i + 1 < argc) {
            ready = argv[++i];
            if (ready != "first-frame" && ready != "title")
                return Usage();
        } else if (arg == "--title-results" && i + 1 < argc) {
            if (!ParseTitleResults(argv[++i], &titleResults))
                return Usage();
        } else if ((arg == "--start-tick" || arg == "--wall-time") && i + 1 < argc) {
            char* end = nullptr;
            const long long value = std::strtoll(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || value < 0)
                return Usage();
            (arg == "--start-tick" ? startTick : wallTime) = value;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 3)
        return Usage();
    std::vector<Step> steps;
    std::error_code ec;
    const std::string title = std::filesystem::absolute(positional[0], ec).string();
    const std::string out = std::filesystem::absolute(positional[2], ec).string();
    if (!ReadTimeline(positional[1], &steps) || !std::filesystem::is_directory(title, ec))
        return Usage();
    if (!desktopFolders) {
        std::filesystem::create_directories(out + "/config", ec);
        std::filesystem::create_directories(out + "/data", ec);
        setenv("XDG_CONFIG_HOME", (out + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (out + "/data").c_str(), 1);
        setenv("HOME", out.c_str(), 1);
    }
    std::filesystem::create_directories(out + "/runtime", ec);
    std::filesystem::permissions(out + "/runtime", std::filesystem::perms::owner_all, ec);
    setenv("XDG_RUNTIME_DIR", (out + "/runtime").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A pinned calendar reads the same on every machine: names made from
    // the local time (screenshots, the quick-slot captions) too.
    if (wallTime >= 0)
        setenv("TZ", "UTC0", 1);
    std::filesystem::current_path(title, ec);
    if (ec)
        return Usage();

    PlatformInit(argc, argv);
    const int64_t startNs = startTick * 1'000'000;
    DriverClock clock(startNs);
    if (wallTime >= 0)
        clock.PinWallTime(wallTime);
    ScopedSoundOutput sound(SoundOutput::Pulled);
    Driver driver(steps, out, startNs, desktopInput);
    driver.SetLastMs(steps.empty() ? 0 : steps.back().ms);
    driver.SetReady(ready);
    g_driver = &driver;
    SetPlatformClockForTesting(&clock);
    if (opens)
        VeskStreamMng::SetOpenObserverForTesting(ReportOpen);
    if (shown)
        SetShownTextObserverForTesting(ReportShown);
    AppClass::SetTitleResultsForTesting(titleResults);

    WinMain(nullptr, nullptr, "vesk-game", 1);
    driver.OnTime(clock);
    driver.Finish(0);
}

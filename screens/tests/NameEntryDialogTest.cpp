// The hero-name dialog in a real window (Qt's offscreen platform) owned by
// a real game window, run by RunNameEntryDialog on the director's harness.
// Text reaches the fields as the input method gives it (the composition
// hook); Enter and Esc come as key messages through IsDialogMessageA, as
// the application's message filter routes them; message boxes are answered
// by the box hook. CP932 bytes of the expected texts are the compiled
// literals; typed text is UTF-8 (u8 literals).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "director/harness/DirectorHarness.h"
#include "kernel/IGApp.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskWindow.h"
#include "platform/Controls.h"
#include "platform/Imm.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "director/tests/FakeScPlayer.h"
#include "game/AvgDirector.h"
#include "game/GameUiSeams.h"
#include "game/tests/GameWindowSupport.h"
#include "screens/NameEntryDialog.h"
#include "screens/NameEnteryQueryWindow.h"

namespace {

std::string Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

struct Box {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
    std::string family; // the fields when the box showed
    std::string given;
};

class NameEntryDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PlatformHasDisplay())
            GTEST_SKIP() << "no display and no offscreen Qt platform";
        game = ref_ptr<VeskWindow>(new VeskWindow());
        ASSERT_EQ(game->Create(0, "game", WS_OVERLAPPEDWINDOW, 120, 90, 800, 600, nullptr, nullptr, nullptr,
                               nullptr),
                  S_OK);
        game->Show(true);
        VeskIfSingleton<IGWindow>::Set(INSTID_MainWindow, game.Get());
        SetMessageBoxHookForTesting([this](HWND owner, const std::string& text, const std::string& caption, UINT type) {
            boxes.push_back({owner, text, caption, type, Field(kFamilyNameField), Field(kGivenNameField)});
            return IDOK;
        });
        harness.onFrame = [this](int32_t) { OnFrame(); };
    }

    void TearDown() override
    {
        harness.onFrame = nullptr;
        SetMessageBoxHookForTesting({});
        if (NameEntryDialogHandle != nullptr && IsWindow(NameEntryDialogHandle))
            DestroyWindow(NameEntryDialogHandle);
        NameEntryDialogHandle = nullptr;
        VeskIfSingleton<IGWindow>::Set(INSTID_MainWindow, nullptr);
        if (game.IsValid())
            game->Destroy();
    }

    // The messages of the frame, the dialog's keys through the dialog, then
    // the step of the dialog's frame (counted from the frame it first
    // shows in); a question window shown is answered from the answers.
    void OnFrame()
    {
        // Keys go to the dialog the root tree names while a director runs
        // it, as the application's message filter sends them; else to the
        // open dialog.
        HWND keys = NameEntryDialogHandle;
        if (director.IsValid()) {
            IGCDBData* active = player->GetRootNode()->GetData("win_dialog/active");
            IGCDBData* id = player->GetRootNode()->GetData("win_dialog/hwnd");
            const bool named = active != nullptr && static_cast<IGCDBDataLong*>(active)->Get() != 0 && id != nullptr;
            keys = named ? WindowFromId(static_cast<uint32_t>(static_cast<IGCDBDataLong*>(id)->Get())) : nullptr;
            if (NameEntryDialogHandle != nullptr) {
                EXPECT_EQ(keys, NameEntryDialogHandle) << "the tree names the open dialog";
            }
        }
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (keys != nullptr && IsDialogMessageA(keys, &m))
                continue;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        if (NameEntryDialogHandle != nullptr) {
            if (NameEntryDialogHandle != current) {
                current = NameEntryDialogHandle;
                opened = current;
                frame = 0;
                SetForegroundWindow(current);
            }
            if (frame < steps.size())
                steps[frame]();
            ++frame;
            // A dialog the steps left open would keep the test waiting.
            if (frame > steps.size() + 20 && NameEntryDialogHandle != nullptr) {
                ADD_FAILURE() << "the dialog is still open";
                DestroyWindow(NameEntryDialogHandle);
            }
        }
        NameEnteryQueryWindow* question = FindOnRoot<NameEnteryQueryWindow>(harness);
        if (question != nullptr && question != answered && question->IsBuilt() && question->GetEffect().empty()) {
            answered = question;
            questions.push_back(question->GetText());
            if (!answers.empty()) {
                question->GetButton(answers.front())->SetOn(true);
                answers.erase(answers.begin());
            }
        }
    }

    // Opens the dialog over the names and runs it with one step a frame.
    void Run(const char* family, const char* given, std::vector<std::function<void()>> frameSteps)
    {
        HeroFamilyName = family;
        HeroGivenName = given;
        steps = std::move(frameSteps);
        frame = 0;
        HWND dialog = OpenNameEntryDialog();
        ASSERT_NE(dialog, nullptr);
        opened = dialog;
        RunNameEntryDialog();
    }

    HWND Dialog() { return NameEntryDialogHandle; }

    std::string Field(int id)
    {
        if (NameEntryDialogHandle == nullptr)
            return "";
        char buffer[64];
        const UINT n = GetDlgItemTextA(NameEntryDialogHandle, id, buffer, sizeof buffer);
        return std::string(buffer, n);
    }

    // Empties the field and composes into it: the pre-edit, then the
    // committed text.
    void Type(int id, const std::string& preedit, const std::string& commit)
    {
        SetFocus(GetDlgItem(Dialog(), id));
        EXPECT_TRUE(InjectComposition(preedit, commit));
    }
    void Replace(int id, const std::string& commit)
    {
        SetDlgItemTextA(Dialog(), id, "");
        Type(id, "", commit);
    }

    bool OkEnabled() { return IsWindowEnabled(GetDlgItem(Dialog(), IDOK)) != FALSE; }
    void Key(UINT vk) { PostMessageA(GetDlgItem(Dialog(), kGivenNameField), WM_KEYDOWN, vk, 0); }
    void Click(int id) { SendDlgItemMessageA(Dialog(), id, BM_CLICK, 0, 0); }

    DirectorHarness harness{10};
    // The question window's text needs a font maker (no fonts: no text).
    ScopedFontMaker maker;
    ref_ptr<VeskWindow> game;
    std::vector<Box> boxes;
    std::vector<std::function<void()>> steps;
    size_t frame = 0;
    HWND current = nullptr;
    HWND opened = nullptr;
    std::vector<int> answers;
    ref_ptr<FakeScPlayer> player;
    ref_ptr<AvgDirector> director;
    std::vector<std::string> questions;
    NameEnteryQueryWindow* answered = nullptr;
};

TEST_F(NameEntryDialogTest, ComposedNamesAreTakenWithEnterOnceBothFieldsHoldText)
{
    Run("", "", {
        [&] {
            // Opened: centred on the game's 800 x 600, captioned, owned by
            // the game window, the family field focused, the method open.
            char caption[64];
            GetWindowTextA(Dialog(), caption, sizeof caption);
            EXPECT_STREQ(caption, "名前を入力してください");
            EXPECT_EQ(GetParent(Dialog()), game->GetHandle());
            // Its frame as its template has it: a title bar without boxes
            // (no system menu, no minimise or maximise box), no sizing
            // border, kept over the game window.
            WindowFrameInfo frame;
            ASSERT_TRUE(GetWindowFrameForTesting(Dialog(), &frame));
            EXPECT_TRUE(frame.titleBar);
            EXPECT_FALSE(frame.closeBox);
            EXPECT_FALSE(frame.minimizeBox);
            EXPECT_FALSE(frame.maximizeBox);
            EXPECT_TRUE(frame.fixedSize);
            EXPECT_EQ(frame.keptOver, game->GetHandle());
            RECT g{};
            RECT d{};
            GetWindowRect(game->GetHandle(), &g);
            GetWindowRect(Dialog(), &d);
            EXPECT_EQ(d.left, g.left - (d.right - d.left) / 2 + 400);
            EXPECT_EQ(d.top, g.top - (d.bottom - d.top) / 2 + 300);
            EXPECT_EQ(GetFocus(), GetDlgItem(Dialog(), kFamilyNameField));
            EXPECT_TRUE(ImmGetOpenStatus(ImmGetContext(Dialog())));
            EXPECT_FALSE(OkEnabled());
            Type(kFamilyNameField, Utf8(u8"やまだ"), "");
        },
        [&] {
            EXPECT_EQ(Field(kFamilyNameField), "") << "a pre-edit is not the field's text";
            EXPECT_FALSE(OkEnabled());
            Type(kFamilyNameField, "", Utf8(u8"山田"));
        },
        [&] {
            EXPECT_EQ(Field(kFamilyNameField), "\x8E\x52\x93\x63");
            EXPECT_FALSE(OkEnabled());
            Type(kGivenNameField, "", Utf8(u8"太郎"));
            EXPECT_FALSE(OkEnabled()) << "not before the next frame";
        },
        [&] {
            EXPECT_TRUE(OkEnabled());
            Key(VK_RETURN);
        },
    });
    EXPECT_EQ(NameEntryDialogHandle, nullptr);
    EXPECT_FALSE(IsWindow(opened));
    EXPECT_EQ(HeroFamilyName, "山田");
    EXPECT_EQ(HeroGivenName, "太郎");
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(ImmGetOpenStatus(ImmGetContext(game->GetHandle()))) << "the game window's method is closed after";
}

TEST_F(NameEntryDialogTest, EnterDoesNothingWhileAFieldIsEmpty)
{
    Run("", "", {
        [&] { Type(kFamilyNameField, "", Utf8(u8"山田")); },
        [&] { Key(VK_RETURN); },
        [&] {
            EXPECT_NE(Dialog(), nullptr);
            Click(IDCANCEL);
        },
    });
    EXPECT_EQ(HeroFamilyName, "");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(NameEntryDialogTest, RefusedNamesAreToldAndTheDialogStays)
{
    const char kLength[] = "制限文字数を超えています";
    const char kHalf[] = "半角文字が含まれています";
    const char kSymbol[] = "使用できない記号です";
    const char kReserved[] = "使用できない名前です";
    struct Case {
        const char* name;
        std::string family; // typed, UTF-8
        std::string given;
        std::vector<std::string> captions;
        std::string familyAfter; // CP932
        std::string givenAfter;
    };
    const Case cases[] = {
        // A character CP932 lacks reads as '?', a half-width character.
        {"a character without a code", Utf8(u8"佐藤"), Utf8(u8"𠮷"), {kHalf}, "山田", "太郎"},
        {"four characters", Utf8(u8"佐藤佐藤"), Utf8(u8"花子"), {kLength}, "佐藤佐", "花子"},
        {"four given characters", Utf8(u8"佐藤"), Utf8(u8"花子花子"), {kLength}, "佐藤", "花子花"},
        {"a half-width space", Utf8(u8"佐 藤"), Utf8(u8"花子"), {kHalf}, "山田", "太郎"},
        {"an at sign", Utf8(u8"佐＠"), Utf8(u8"花子"), {kSymbol}, "山田", "太郎"},
        {"a double angle", Utf8(u8"佐藤"), Utf8(u8"花≫"), {kSymbol}, "山田", "太郎"},
        {"a reserved given name inside a longer one", Utf8(u8"佐藤"), Utf8(u8"みつきち"), {kLength, kReserved},
         "山田", "太郎"},
        {"a reserved given name", Utf8(u8"佐藤"), Utf8(u8"りん"), {kReserved}, "山田", "太郎"},
        {"a reserved family name", Utf8(u8"七瀬"), Utf8(u8"花子"), {kReserved}, "山田", "太郎"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        Run("山田", "太郎", {
            [&] { Replace(kFamilyNameField, c.family); },
            [&] { Replace(kGivenNameField, c.given); },
            [&] { Click(IDOK); },
            [&] {
                EXPECT_NE(Dialog(), nullptr) << "the dialog stays";
                EXPECT_EQ(Field(kFamilyNameField), c.familyAfter);
                EXPECT_EQ(Field(kGivenNameField), c.givenAfter);
                Click(IDCANCEL);
            },
        });
        ASSERT_EQ(boxes.size(), c.captions.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].caption, c.captions[i]);
            EXPECT_EQ(boxes[i].owner, opened);
            EXPECT_EQ(boxes[i].type, 48u);
        }
        EXPECT_EQ(HeroFamilyName, "山田");
        EXPECT_EQ(HeroGivenName, "太郎");
    }
}

TEST_F(NameEntryDialogTest, LengthBoxesNameTheFieldAndCutToWholeCharacters)
{
    Run("山田", "太郎", {
        [&] { Replace(kFamilyNameField, Utf8(u8"aあいう")); },
        [&] { Replace(kGivenNameField, Utf8(u8"花子花子")); },
        [&] { Click(IDOK); },
        [&] { Click(IDCANCEL); },
    });
    // Family first, then given; "aあいう" (61 82 A0 82 A2 82 A4) is cut to
    // "aあい", never through the half of "う"; it then fails the full-width
    // check, which puts back the accepted names.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "姓は3文字以内で入力してください");
    EXPECT_EQ(boxes[0].family, "aあいう");
    EXPECT_EQ(boxes[1].text, "名は3文字以内で入力してください");
    EXPECT_EQ(boxes[1].family, "aあい");
    EXPECT_EQ(boxes[2].caption, "半角文字が含まれています");
    EXPECT_EQ(boxes[2].given, "花子花");
    EXPECT_EQ(HeroFamilyName, "山田");
}

TEST_F(NameEntryDialogTest, CancelCloseAndEscapeKeepTheNames)
{
    struct Case {
        const char* name;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"キャンセル", [&] { Click(IDCANCEL); }},
        {"WM_CLOSE", [&] { PostMessageA(Dialog(), WM_CLOSE, 0, 0); }},
        {"Escape", [&] { Key(VK_ESCAPE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run("山田", "太郎", {
            [&] { Replace(kFamilyNameField, Utf8(u8"佐藤")); },
            [&] { Replace(kGivenNameField, Utf8(u8"花子")); },
            c.close,
        });
        EXPECT_EQ(NameEntryDialogHandle, nullptr);
        EXPECT_FALSE(IsWindow(opened));
        EXPECT_EQ(HeroFamilyName, "山田");
        EXPECT_EQ(HeroGivenName, "太郎");
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(NameEntryDialogTest, OkWithAFieldEmptiedInTheSameFrameDoesNothing)
{
    Run("山田", "太郎", {
        [&] {
            EXPECT_TRUE(OkEnabled());
            SetDlgItemTextA(Dialog(), kGivenNameField, "");
            Click(IDOK);
            EXPECT_NE(Dialog(), nullptr);
        },
        [&] {
            EXPECT_FALSE(OkEnabled());
            Click(IDCANCEL);
        },
    });
    EXPECT_EQ(HeroGivenName, "太郎");
    EXPECT_TRUE(boxes.empty());
}

// The game director's "$name_entry" with the game's seams: the question,
// the dialog over the current names, the question again with the names
// entered, then taking them.
TEST_F(NameEntryDialogTest, TheGameDirectorTakesNamesThroughTheQuestionAndTheDialog)
{
    player = ref_ptr<FakeScPlayer>(new FakeScPlayer);
    director = ref_ptr<AvgDirector>(new AvgDirector(0));
    director->Attach(player.Get());
    IGCDBNode* gameTree = player->GetGameNode();
    IGCDBNode* global = player->GetGlobalNode();
    gameTree->GetOrCreateString("namemod/default/first")->Set("はると");
    gameTree->GetOrCreateString("namemod/default/last")->Set("佐倉");
    global->GetOrCreateString("namemod/last_enter/first")->Set("はると");
    global->GetOrCreateString("namemod/last_enter/last")->Set("佐倉");
    InstallNameEntrySeams();
    answers = {1, 0};
    steps = {
        [&] {
            EXPECT_EQ(Field(kFamilyNameField), "佐倉");
            EXPECT_EQ(Field(kGivenNameField), "はると");
            Replace(kFamilyNameField, Utf8(u8"山田"));
        },
        [&] { Replace(kGivenNameField, Utf8(u8"太郎")); },
        [&] { Key(VK_RETURN); },
    };
    EXPECT_TRUE(director->RunNameEntry());
    RemoveNameEntrySeams();
    director->Detach();
    EXPECT_EQ(questions, (std::vector<std::string>{
                             "主人公の名前を決定してください。\n現在の名前は「佐倉　はると」です。",
                             "主人公の名前を決定してください。\n現在の名前は「山田　太郎」です。"}));
    EXPECT_EQ(gameTree->GetOrCreateLong("namemod/enable")->Get(), 1);
    EXPECT_EQ(static_cast<IGCDBDataString*>(gameTree->GetData("namemod/current/last"))->Get(), std::string("山田"));
    EXPECT_EQ(static_cast<IGCDBDataString*>(global->GetData("namemod/last_enter/first"))->Get(), std::string("太郎"));
    EXPECT_EQ(NameEntryDialogHandle, nullptr);
    EXPECT_EQ(static_cast<IGCDBDataLong*>(player->GetRootNode()->GetData("win_dialog/active"))->Get(), 0);
    EXPECT_EQ(static_cast<IGCDBDataLong*>(player->GetRootNode()->GetData("win_dialog/hwnd"))->Get(), 0);
    director.Release();
}

TEST_F(NameEntryDialogTest, LeavingTheProgramOrLosingTheOwnerEndsTheWait)
{
    // The program quits while the dialog is open: the dialog goes with the
    // wait, the names stay.
    harness.quitAtFrame = harness.FrameCount() + 3;
    EXPECT_THROW(Run("山田", "太郎", {[&] { Replace(kFamilyNameField, Utf8(u8"佐藤")); }}), VeskAppQuitException);
    harness.quitAtFrame = 0;
    EXPECT_EQ(NameEntryDialogHandle, nullptr);
    EXPECT_FALSE(IsWindow(opened));
    EXPECT_EQ(HeroFamilyName, "山田");

    // The game window goes and takes its dialog along: the wait ends.
    Run("山田", "太郎", {[&] { DestroyWindow(game->GetHandle()); }});
    EXPECT_EQ(NameEntryDialogHandle, nullptr);
    EXPECT_FALSE(IsWindow(opened));
    EXPECT_EQ(HeroGivenName, "太郎");
}

} // namespace

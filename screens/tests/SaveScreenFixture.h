// The save screen's test stage: the director harness (10 ms a frame), the
// real scenario player published as the game's, a temporary working folder
// that stands for the save folder, every game text set on one plain font,
// the popup manager with its pictures, and the screen's flat-colour
// pictures with their layer rectangles. Save files are written with the
// save codec from trees and pictures the test chooses.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "director/tests/HarnessPainter.h"
#include "game/AvgCommonYesNo.h"
#include "game/AvgPopupMng.h"
#include "game/GameInstanceGuids.h"
#include "game/GamePicture.h"
#include "game/GameScenarioPlayer.h"
#include "game/tests/GameWindowSupport.h"
#include "kernel/IGInterfaceMng.h"
#include "platform/null/ManualClock.h"
#include "platform/tests/OtherAccount.h"
#include "platform/tests/TempFolder.h"
#include "scenario/SaveDataFile.h"
#include "scenario/ScenarioImageHooks.h"
#include "scenario/VeskScenario.h"
#include "scenario/tests/ScenarioStateFixture.h"
#include "secure/IGSecureMng.h"
#include "storage/StorageCreators.h"
#include "storage/VeskCDBNode.h"

namespace savetest {

// The screen picture (one pattern) and its rectangles.
constexpr uint32_t kScreenColour = 0x202020;
constexpr RECT kClose{740, 10, 790, 40};
constexpr RECT kList{20, 60, 520, 510};
constexpr int32_t kCellW = 250, kCellH = 90;
constexpr RECT kInfo{540, 60, 790, 400};
constexpr RECT kInfoThumb{550, 70, 710, 190};
constexpr RECT kInfoTitle{550, 200, 780, 230};
constexpr RECT kInfoText{550, 240, 780, 390};
inline RECT PageRect(int p)
{
    return RECT{10 + 60 * p, 550, 60 + 60 * p, 580};
}
// Slot picture: three patterns of 240 x 80 (off, on, off-focus).
constexpr uint32_t kSlotOff = 0x303060, kSlotOn = 0x306030, kSlotFocus = 0x603030;
constexpr RECT kSlotThumb{4, 4, 84, 64};
constexpr RECT kSlotDate{90, 4, 236, 30};
constexpr RECT kSlotTitle{90, 34, 236, 60};
constexpr RECT kSlotNum{200, 64, 208, 76};
// Digits 8 x 12, each its own colour.
inline uint32_t DigitColour(int d)
{
    return 0x10A000u + uint32_t(d) * 0x000010u;
}
// Buttons: close 3 patterns of 50 x 30; page 4 patterns of 50 x 30.
constexpr uint32_t kCloseOff = 0x800000, kCloseOn = 0x900000, kCloseFocus = 0xA00000;
constexpr uint32_t kPageOff = 0x008000, kPageOn = 0x009000, kPageFocus = 0x00A000, kPageLocked = 0x00B000;
// Preview frame: pattern 0 (load) and 1 (save), 250 x 340.
constexpr uint32_t kFrameLoad = 0x404040, kFrameSave = 0x505050;
constexpr uint32_t kPopupBlue = 0x4080C0;

// A temporary folder made the working folder for the object's lifetime
// (the harness makes its data folder in the working folder).
class ScopedWorkingFolder {
public:
    ScopedWorkingFolder() : m_old(std::filesystem::current_path()) { std::filesystem::current_path(m_folder.path()); }
    ~ScopedWorkingFolder() { std::filesystem::current_path(m_old); }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;
    const std::filesystem::path& path() const { return m_folder.path(); }

private:
    TempFolder m_folder;
    std::filesystem::path m_old;
};

class SaveScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGamePictureLogForTesting();
        sets = RegisterAllTextSets("FFFFFFFF");
        WritePictures();
        mng = ref_ptr<AvgPopupMng>(new AvgPopupMng());
        harness.Root()->AddChild(mng.Get(), 0);
        VeskIfSingleton<AvgPopupMng>::Set(GUID_AvgPopupMng, mng.Get());

        root = CreateCDBNode();
        root->GetOrCreateString("app/name")->Set("vesk-test");
        root->GetOrCreateLong("global_savedata/init")->Set(1);
        root->GetOrCreateString("global_savedata/filename")->Set("gsave.dat");
        player = ref_ptr<VeskScenario>(new VeskScenario());
        ASSERT_EQ(player->Init(root.Get(), false), S_OK);
        // The working folder stands for the save folder.
        VeskScenarioTestAccess::SaveFolder(*player) = saves.path().string() + "/";
        SetScenarioPlayer(player.Get());
    }
    void TearDown() override
    {
        harness.onFrame = nullptr;
        SetScenarioPlayer(nullptr);
        player->Term();
        VeskIfSingleton<AvgPopupMng>::Set(GUID_AvgPopupMng, nullptr);
        harness.Root()->DetachAll();
        harness.PumpFrame();
    }

    void WritePictures()
    {
        std::vector<PictureLayer> layers{{"%close", kClose}, {"%list", kList}, {"%grid", {0, 0, kCellW, kCellH}},
                                         {"%info", kInfo},   {"%info_thumb", kInfoThumb},
                                         {"%info_title", kInfoTitle}, {"%info_text", kInfoText}};
        for (int p = 0; p < 7; ++p)
            layers.push_back({"%page", PageRect(p), p});
        WriteGamePicture(harness, "pic/parts/save/load.pgx", 800, 600, {kScreenColour}, layers);
        WriteGamePicture(harness, "pic/parts/save/data.pgx", 720, 80, {kSlotOff, kSlotOn, kSlotFocus},
                         {{"%thumb", kSlotThumb}, {"%info", kSlotDate, 0}, {"%info", kSlotTitle, 1}, {"%num", kSlotNum}});
        std::vector<uint32_t> digits;
        for (int d = 0; d < 10; ++d)
            digits.push_back(DigitColour(d));
        WriteGamePicture(harness, "pic/parts/save/dig_s.pgx", 80, 12, digits, {});
        WriteGamePicture(harness, "pic/parts/save/btn_close.pgx", 150, 30, {kCloseOff, kCloseOn, kCloseFocus}, {});
        WriteGamePicture(harness, "pic/parts/save/btn_page.pgx", 200, 30, {kPageOff, kPageOn, kPageFocus, kPageLocked},
                         {});
        WriteGamePicture(harness, "pic/parts/save/info_frm.pgx", 500, 340, {kFrameLoad, kFrameSave}, {});
        WriteGamePicture(harness, "pic/parts/common/cmn_window.pgx", 60, 40, {kPopupBlue},
                         {{"%text", {10, 10, 50, 30}}, {"%zoom", {10, 10, 50, 30}}});
        WriteGamePicture(harness, "pic/parts/common/cmn_window_yesno.pgx", 200, 100, {kPopupBlue},
                         {{"%text", {20, 10, 180, 60}},
                          {"%zoom", {20, 10, 180, 60}},
                          {"%yes", {30, 70, 90, 90}},
                          {"%no", {110, 70, 170, 90}}});
        WriteGamePicture(harness, "pic/parts/common/cmn_buttons.pgx", 180, 60, {0x00A000, 0xA00000, 0xE0E000},
                         {{"%parts", {0, 0, 60, 20}, 0}, {"%parts", {0, 20, 60, 40}, 1}, {"%parts", {0, 40, 60, 60}, 2}});
    }

    // A save file written with the codec: the info tree has the title, the
    // page text and the CG number; the thumbnail is a flat picture of the
    // colour (none when w is 0).
    static std::vector<uint8_t> SaveBytes(const char* title, const char* text, int32_t cg, int32_t w, int32_t h,
                                          uint32_t colour, const char* app = "vesk-test",
                                          const char* kind = nullptr)
    {
        ref_ptr<IGSecureMng> registry;
        CreateInstance(CLSID_VeskSecureMng, &registry);
        ref_ptr<IGCDBNode> body(new VeskCDBNode()), info(new VeskCDBNode());
        body->GetOrCreateString("page/text/text")->Set(text);
        body->GetOrCreateLong("sequence/0/lineno")->Set(1);
        if (title != nullptr)
            info->GetOrCreateString("game/chaptor/title")->Set(title);
        info->GetOrCreateString("page/text/text")->Set(text);
        info->GetOrCreateLong("page/plane/cg/no")->Set(cg);
        SaveDataHeader header;
        InitSaveHeader(&header, app, kind);
        std::vector<uint8_t> stored, infoBytes = SaveTreeBytes(info.Get());
        EXPECT_EQ(EncodeSaveBody(SaveTreeBytes(body.Get()), registry.Get(), &header, &stored), S_OK);
        SetSaveHeaderWord(&header, SaveDataLayout::kInfoSizeOffset, uint32_t(infoBytes.size()));
        std::vector<uint8_t> jpeg;
        if (w > 0) {
            ref_ptr<IGBg> picture = MakeImage(w, h, false, 0xFF000000u | colour);
            EXPECT_TRUE(GetScenarioImageHooks().saveJpeg(picture.Get(), "<jpeg quality=95>", &jpeg));
            SetSaveHeaderWord(&header, SaveDataLayout::kThumbWidthOffset, uint32_t(w));
            SetSaveHeaderWord(&header, SaveDataLayout::kThumbHeightOffset, uint32_t(h));
        }
        ref_ptr<VeskMemStream> out(new VeskMemStream());
        EXPECT_EQ(WriteSaveParts(out.Get(), header, infoBytes, jpeg, stored), S_OK);
        std::vector<uint8_t> bytes(out->GetSize());
        out->Seek(0);
        out->Read(bytes.data(), uint32_t(bytes.size()));
        return bytes;
    }
    static void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream f(name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static bool Exists(const std::string& name) { return std::filesystem::exists(name); }

    // The question on the root job once it is open, or null.
    AvgCommonYesNo* OpenQuestion()
    {
        AvgCommonYesNo* box = FindOnRoot<AvgCommonYesNo>(harness);
        return box != nullptr && box->IsBuilt() && box->GetEffect().empty() ? box : nullptr;
    }

    ScopedManualClock clock{int64_t{1'000'000'000'000}};
    ScopedWorkingFolder saves;
    DirectorHarness harness{10};
    ScopedFontMaker maker;
    std::vector<ref_ptr<IGFont>> sets;
    ref_ptr<AvgPopupMng> mng;
    ref_ptr<IGCDBNode> root;
    ref_ptr<VeskScenario> player;
};

// The account that the permissions of a save file hold for: another one
// where the superuser runs the tests (whom they do not stop), this one
// otherwise.
inline uid_t AccountPermissionsHoldFor()
{
    return geteuid() == 0 ? kAccountA : geteuid();
}

// Opens the folder and everything in it to that account (folders to all,
// files readable to all), before a test takes a file's permissions away.
inline void OpenToTheAccount(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    if (AccountPermissionsHoldFor() == geteuid())
        return;
    fs::permissions(folder, fs::perms::all);
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms::all : fs::perms::others_read,
                        entry.is_directory() ? fs::perm_options::replace : fs::perm_options::add);
}

} // namespace savetest

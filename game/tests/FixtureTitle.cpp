/*
 * Writes the fixture title to disk: WriteFixtureTitle lays down the settings seed, then the title
 * pictures, the script tables, the window pictures and the tones under data.qvd, and stops at the
 * first writer that fails, since every step is chained with &&. Every file goes through WriteFile,
 * which makes the parent folders and hands the bytes to FileReplace. Pictures are flat colour: PNG
 * and JPEG come from the platform codecs, while each PGX is built as an engine bitmap with an info
 * tree and passed to the engine's own saver. The WAVE files are assembled byte by byte.
 */
#include "game/tests/FixtureTitle.h"

#include <cmath>
#include <filesystem>
#include <vector>

#include "graphics/IGBg.h"
#include "graphics/VeskPGXSaver.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskBuffer.h"
#include "kernel/VeskClassGuids.h"
#include "platform/Files.h"
#include "platform/JpegCodec.h"
#include "platform/PngCodec.h"
#include "storage/IGCDBNode.h"
#include "storage/VeskMemStream.h"

namespace {

// Errors from making the folders stay in ec unchecked; the result is FileReplace's alone.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return FileReplace(path.c_str(), bytes.data(), bytes.size());
}

// Written byte for byte, so the tables' CP932 text and CR LF line ends reach the file unchanged.
bool WriteText(const std::string& path, const std::string& text)
{
    return WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// One row of RGB triples is built from 0xRRGGBB (0xC00000 gives C0 00 00 per pixel) and all 600
// row pointers aim at that same row.
bool FlatPng(const std::string& path, uint32_t colour)
{
    const uint32_t w = 800, h = 600;
    std::vector<uint8_t> row(w * 3);
    for (uint32_t x = 0; x < w; ++x) {
        row[x * 3 + 0] = static_cast<uint8_t>(colour >> 16);
        row[x * 3 + 1] = static_cast<uint8_t>(colour >> 8);
        row[x * 3 + 2] = static_cast<uint8_t>(colour);
    }
    std::vector<const uint8_t*> rows(h, row.data());
    std::vector<uint8_t> png;
    return PngEncode(&png, w, h, false, rows.data()) && WriteFile(path, png);
}

// The same 800 x 600 size as FlatPng.
bool FlatJpeg(const std::string& path, uint32_t colour)
{
    std::vector<uint8_t> jpeg;
    return JpegEncodeForTesting(&jpeg, 800, 600, colour, 3, false) && WriteFile(path, jpeg);
}

// One layer rectangle for the picture's info; index tells apart several layers of one name, and
// option, when set, is stored beside the rectangle.
struct Layer {
    const char* name;
    RECT rect;
    int32_t index = 0;
    const char* option = nullptr;
};

// A w x h PGX picture: patterns side by side, each one opaque flat colour
// (0xRRGGBB), or with alpha the colour over a clear background inside the
// inset rectangle; the pattern and layer info as the game reads it.
bool FlatPgx(const std::string& path, int32_t w, int32_t h, const std::vector<uint32_t>& colours,
             const std::vector<Layer>& layers, bool clearEdge = false)
{
    ref_ptr<IGBg> image;
    ref_ptr<IGCDBNode> info;
    if (FAILED(CreateInstance(CLSID_VeskBg, &image)) || FAILED(CreateInstance(CLSID_VeskCDBNode, &info)) ||
        FAILED(image->Create(w, h, clearEdge, false)))
        return false;
    image->Fill(0, nullptr);
    const int32_t num = static_cast<int32_t>(colours.size());
    // Patterns share the width equally: 500 wide with five colours gives 100 each; with clearEdge
    // each pattern's rectangle shrinks by one pixel on every side.
    const int32_t pw = w / num;
    for (int32_t i = 0; i < num; ++i) {
        RECT r{pw * i, 0, pw * (i + 1), h};
        if (clearEdge)
            r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        // The top byte is set to 0xFF on every colour, making each pattern opaque.
        image->Fill(0xFF000000u | colours[static_cast<size_t>(i)], &r);
    }
    // Width and height are one pattern's, not the whole picture's.
    info->GetOrCreateLong("PgxInfo/width")->Set(pw);
    info->GetOrCreateLong("PgxInfo/height")->Set(h);
    info->GetOrCreateLong("PgxInfo/num")->Set(num);
    for (const Layer& layer : layers) {
        // e.g. "LayerInfo/%menubtn/3/rect" for the fourth toolbar button; rect is a four-entry
        // array of left, top, right, bottom.
        const std::string base =
            std::string("LayerInfo/") + layer.name + "/" + std::to_string(layer.index) + "/";
        IGCDBDataLongArray* a = info->GetOrCreateLongArray((base + "rect").c_str());
        a->Set(layer.rect.left, 0);
        a->Set(layer.rect.top, 1);
        a->Set(layer.rect.right, 2);
        a->Set(layer.rect.bottom, 3);
        if (layer.option != nullptr)
            info->GetOrCreateString((base + "option").c_str())->Set(layer.option);
    }
    // The info tree is serialised to a buffer and attached to the picture as its named buffer
    // "info".
    IGBuffer* raw = nullptr;
    info->SaveToBuffer(&raw);
    ref_ptr<IGBuffer> buffer(raw);
    if (raw != nullptr)
        raw->Release();
    image->SetNamedBuffer("info", buffer.Get());

    // Saved to memory first, then read back from the start of the stream and written as one file.
    ref_ptr<VeskPGXSaver> saver(new VeskPGXSaver());
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    if (FAILED(saver->Save(out.Get(), image.Get())))
        return false;
    std::vector<uint8_t> bytes(out->GetSize());
    out->Seek(0);
    out->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return WriteFile(path, bytes);
}

// A mono 16-bit 22050 Hz WAVE file: a sine tone of the given length.
bool ToneWav(const std::string& path, double hertz, int32_t ms)
{
    // 22050 x ms / 1000; 300 ms gives 6615 frames, 13230 data bytes at two bytes each.
    const uint32_t rate = 22050;
    const uint32_t frames = rate * static_cast<uint32_t>(ms) / 1000;
    std::vector<uint8_t> file;
    // Every field is little-endian, as RIFF stores it.
    auto put32 = [&file](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&file](uint32_t v) {
        file.push_back(static_cast<uint8_t>(v));
        file.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&file](const char* t) {
        for (int i = 0; i < 4; ++i)
            file.push_back(static_cast<uint8_t>(t[i]));
    };
    tag("RIFF");
    // Counts everything after this field: 36 header bytes up to the samples plus the samples,
    // 13266 for 300 ms.
    put32(36 + frames * 2);
    tag("WAVE");
    tag("fmt ");
    // A 16-byte fmt chunk: PCM (1), one channel, the rate, rate x 2 bytes per second, block align
    // 2, 16 bits per sample.
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    tag("data");
    put32(frames * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        // An amplitude of 8000 stays well inside the 16-bit range; the rounded sample is stored as
        // its two's-complement bits.
        const double s = std::sin(2.0 * 3.141592653589793 * hertz * i / rate) * 8000.0;
        put16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(s))));
    }
    return WriteFile(path, file);
}

// The script and its tables, CP932 with CR LF line ends.
const char kProject[] = "%filename%,%macro%\r\n"
                        "t02_entory_trial_web,\r\n";
// The label written in other capitals: chapter labels match whatever the
// case.
const char kChapter[] = "%label%,%title%,%info%\r\n"
                        "T02_Entory_Trial_Web,第一章　試しの浜,浜辺の朝\r\n";
const char kScript[] = "%line%,%seq%,%bg%,%music%,%name%,%text%,%voice%\r\n"
                       "1,@t02_entory_trial_web,,,,,\r\n"
                       "3,,,,ともえ,「一枚目のページ」,\r\n"
                       "4,*again,,,,,\r\n"
                       "5,,,,主人公,「二枚目のページ」,\r\n"
                       "6,,,,かのん,「三枚目のページ」,\r\n"
                       "7,\"$menu_begin どうする？\",,,,,\r\n"
                       "↓,\"$menu_item 3,もう一度,again\",,,,,\r\n"
                       "↓,\"$menu_item 1,先へ進む,ahead\",,,,,\r\n"
                       "↓,\"$menu_item 2,選べない,ahead\",,,,,\r\n"
                       "↓,$menu_disable 2,,,,,\r\n"
                       "↓,$menu_end,,,,,\r\n"
                       "8,*ahead,,,,,\r\n"
                       "9,$set_title 浜の先,,,,,\r\n"
                       "10,$exit end_a,,,,,\r\n";

bool WriteScript(const std::string& data)
{
    // The tables and the script land in data itself, not in a subfolder.
    return WriteText(data + "_project.csv", kProject) && WriteText(data + "_chapter.csv", kChapter) &&
           WriteText(data + "t02_entory_trial_web.csv", kScript);
}

bool WriteWindowPictures(const std::string& data)
{
    // The layout picture has one pattern of colour 0 and carries the text window's rectangles; its
    // six "%menubtn" layers are told apart by index 0 to 5.
    const std::string frame = data + "parts/frame/";
    bool ok = FlatPgx(frame + "textframe.pgx", 800, 600, {0},
                      {{"%name", {60, 410, 260, 440}},
                       {"%text", {60, 460, 740, 580}},
                       {"%textwin_pos", {40, kFixtureTextFrameTop, 760, kFixtureTextFrameBottom}},
                       {"%namewin_pos", {50, 400, 270, 445}},
                       {"%log_win", {500, 410, 740, 440}},
                       {"%menubtn", {600, 560, 620, 580}, 0},
                       {"%menubtn", {622, 560, 642, 580}, 1},
                       {"%menubtn", {644, 560, 664, 580}, 2},
                       {"%menubtn", {666, 560, 686, 580}, 3},
                       {"%menubtn", {688, 560, 708, 580}, 4},
                       {"%menubtn", {710, 560, 730, 580}, 5}});
    // Two 720-wide patterns, the first in the colour a test looks for.
    ok = ok && FlatPgx(frame + "textwin.pgx", 1440, 140, {kFixtureTextFrameColour, 0x402030}, {});
    ok = ok && FlatPgx(frame + "namewin.pgx", 440, 45, {kFixtureNameFrameColour, 0x603050}, {});
    // Each button picture is five 20 x 20 patterns.
    for (const char* b : {"menu", "qsave", "qload", "auto", "log", "skip", "stop", "left", "right", "play"})
        ok = ok && FlatPgx(frame + "btn_" + b + ".pgx", 100, 20, {0x101010, 0x202020, 0x303030, 0x404040, 0x505050},
                           {});
    // Each toolbar button's action is stored as its layer's option.
    ok = ok && FlatPgx(frame + "log_win.pgx", 240, 30, {0x111111},
                       {{"%btn", {0, 0, 20, 20}, 0, "stop"},
                        {"%btn", {30, 0, 50, 20}, 1, "prev"},
                        {"%btn", {60, 0, 80, 20}, 2, "next"},
                        {"%btn", {90, 0, 110, 20}, 3, "play"}});
    ok = ok && FlatPgx(frame + "waitcur.pgx", 50, 10, {0xE0E0E0, 0xC0C0C0, 0xA0A0A0, 0x808080, 0x606060}, {});
    // The choice menu's item: five 100 x 60 patterns, text and zoom areas.
    ok = ok && FlatPgx(frame + "win_menu_base.pgx", 500, 60,
                       std::vector<uint32_t>(std::begin(kFixtureMenuItemColours), std::end(kFixtureMenuItemColours)),
                       {{"%text", {10, 15, 90, 45}}, {"%zoom", {0, 0, 100, 60}}});

    const std::string common = data + "parts/common/";
    ok = ok && FlatPgx(common + "cmn_window.pgx", 60, 40, {0x102040}, {{"%text", {10, 10, 50, 30}}, {"%zoom", {10, 10, 50, 30}}});
    // Like cmn_window.pgx, plus the rectangles of its yes and no buttons.
    ok = ok && FlatPgx(common + "cmn_window_yesno.pgx", 200, 100, {0x102040},
                       {{"%text", {20, 10, 180, 60}},
                        {"%zoom", {20, 10, 180, 60}},
                        {"%yes", {30, 70, 90, 90}},
                        {"%no", {110, 70, 170, 90}}});
    // Three 60-wide patterns, each also named as a "%parts" layer with its index.
    ok = ok && FlatPgx(common + "cmn_buttons.pgx", 180, 60, {0x304050, 0x506070, 0x708090},
                       {{"%parts", {0, 0, 60, 20}, 0}, {"%parts", {0, 20, 60, 40}, 1}, {"%parts", {0, 40, 60, 60}, 2}});
    ok = ok && FlatPgx(common + "cmn_select.pgx", 100, 30, {0x406080}, {{"%text", {5, 5, 95, 25}}, {"%zoom", {5, 5, 95, 25}}});

    // The gaiji: small marks with a clear edge, one per size.
    const std::string gaiji = data + "parts/gaiji/";
    const struct {
        const char* name;
        int32_t size;
    } marks[] = {{"heart12", 12}, {"heart16", 16}, {"heart24", 24}, {"dash", 24}, {"dot", 10}};
    // Square marks drawn with clearEdge, so each keeps a one-pixel border around its colour.
    for (const auto& mark : marks)
        ok = ok && FlatPgx(gaiji + mark.name + ".pgx", mark.size, mark.size, {0xE04060}, {}, true);
    return ok;
}

bool WriteTones(const std::string& data)
{
    bool ok = true;
    // The calls: one short tone per speaker.
    const struct {
        const char* name;
        double hertz;
    } calls[] = {{"sys_brand_t.wav", 440}, {"sys_brand_k.wav", 550}, {"sys_brand_h.wav", 660},
                 {"sys_title_t.wav", 880}, {"sys_title_k.wav", 990}, {"sys_title_h.wav", 1100}};
    // Six 300 ms tones, then two one-second music tracks and two 60 ms interface sounds under se/.
    for (const auto& call : calls)
        ok = ok && ToneWav(data + call.name, call.hertz, 300);
    ok = ok && ToneWav(data + "BGM01.wav", 220, 1000) && ToneWav(data + "bgm02.wav", 330, 1000);
    ok = ok && ToneWav(data + "se/se_select01.wav", 1320, 60) && ToneWav(data + "se/se_confirm01.wav", 1760, 60);
    return ok;
}

} // namespace

bool WriteFixtureTitle(const std::string& folder)
{
    // An INI-style seed with CR LF line ends, written as config.org in the folder itself; the game
    // data goes under data.qvd/.
    const std::string settings = "; The fixture title's settings.\r\n[setting]\r\nscreen=window\r\npos=0,0\r\n"
                                 "[config]\r\nenable_d3d=false\r\n";
    const std::string data = folder + "/data.qvd/";
    return WriteText(folder + "/config.org", settings) && FlatPng(data + "parts/title/brand_logo.png", kFixtureLogoColour) &&
           FlatJpeg(data + "parts/title/title.jpg", kFixtureTitleColour) &&
           FlatJpeg(data + "parts/title/end.jpg", kFixtureEndColour) && WriteScript(data) &&
           WriteWindowPictures(data) && WriteTones(data);
}

// A page of the text window: 200 Japanese characters with two ruby groups in
// a text sprite of width 620, "ＭＳ ゴシック" 24 oversampled 4 times, the
// body style of the game's speakers over a blurred outline layer, composed
// by the root job into an 800 x 600 frame. Three cases: cold (the glyph
// cache emptied first), warm (glyphs from the cache) and redraw (one dirty
// frame of the laid-out page). Peers measured in the same run: FreeType
// rendering the same characters directly (anti-aliased, 24 pixels) and a
// memcpy of the drawn glyph images' bytes. The ratios are printed last.
// Long pages (2,000 to 200,000 characters, most of them past the sprite's
// box and the frame) show what text that cannot be seen costs, in a page
// and in a line of the history clipped to its text area (opened, and one
// frame of a scroll).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "graphics/IGDrawTarget.h"
#include "graphics/VeskBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "platform/Cp932.h"
#include "platform/Fonts.h"
#include "platform/FreeTypeDirect.h"
#include "secure/VeskSecureFactoryRows.h"
#include "sprite/FontStyleDesc.h"
#include "sprite/VeskFont.h"
#include "sprite/VeskFontMaker.h"
#include "sprite/VeskSpriteBg.h"
#include "sprite/VeskTextSprite.h"
#include "storage/VeskArchive2.h"

namespace {

constexpr GUID kBodySet = {0x5E7B0D01, 0x0001, 0x0001, {1, 1, 1, 1, 1, 1, 1, 1}};
constexpr GUID kRubySet = {0x5E7B0D01, 0x0001, 0x0002, {1, 1, 1, 1, 1, 1, 1, 2}};
constexpr GUID kGlowBody = {0x5E7B0D01, 0x0001, 0x0003, {1, 1, 1, 1, 1, 1, 1, 3}};
constexpr GUID kGlowRuby = {0x5E7B0D01, 0x0001, 0x0004, {1, 1, 1, 1, 1, 1, 1, 4}};

// 200 characters of body text, two of them ruby groups.
const char kPage[] =
    "　春の終わりの夕暮れ、私は駅前の小さな喫茶店で彼女を待っていた。窓の外では<雑踏=ざっとう>が絶え間なく"
    "流れ、信号が変わるたびに人の波が押し寄せては引いていく。約束の時間はもう十分も過ぎている。それでも不思議と"
    "焦りはなかった。湯気の消えかけたコーヒーを一口飲み、ポケットの中の古い手紙に指先で触れる。あの日、彼女が"
    "最後に残した言葉を、私はまだ<覚=おぼ>えている。扉の鈴が鳴り、振り返ると、そこには見慣れた笑顔があった。"
    "ごめんね、と彼女は言った。";

struct Page {
    Page()
    {
        static bool started = false;
        if (!started) {
            GlobalErrorReporter.enabled = false;
            DeviceLog.enabled = false;
            AddSecureFactoryRows();
            AddStorageFactoryRows();
            AddGraphicsFactoryRows();
            AddSpriteFactoryRows();
            AddFontFactoryRows();
            CreateInterfaceMng();
            started = true;
        }
        maker = ref_ptr<VeskFontMaker>(new VeskFontMaker());
        GetInterfaceMng()->SetInstance(INSTID_FontMakerFirst, maker.Get());
        body = CreateFontObject();
        body->CreateFromFace(24, "ＭＳ ゴシック", 4);
        ruby = CreateFontObject();
        ruby->CreateFromFace(12, "ＭＳ ゴシック", 4);
        FontStyleDesc style{}, glow{};
        ReadFontStyle("<font color=FFFFFFFF color2=A5AAC5FF><edge size=1 color=969BB77F><shadow dx=1 dy=1 "
                      "color=62769B7F>",
                      &style);
        ReadFontStyle("<edge color=80304030 size=1><blur x=4 y=2>", &glow);
        maker->RegisterFont(kBodySet, body.Get(), &style);
        maker->RegisterFont(kRubySet, ruby.Get(), &style);
        maker->RegisterFont(kGlowBody, body.Get(), &glow);
        maker->RegisterFont(kGlowRuby, ruby.Get(), &glow);

        root = ref_ptr<VeskRootJob>(new VeskRootJob);
        const SIZE size{800, 600};
        root->Init(&size);
        text = ref_ptr<VeskTextSprite>(new VeskTextSprite());
        first.bodySet = kBodySet;
        first.rubySet = kRubySet;
        second.bodySet = kGlowBody;
        second.rubySet = kGlowRuby;
        text->SetTextStyle(first);
        text->SetRubyStyle(second);
        text->StoreDefaultAttrib();
        text->SetSize(620, 400);
        text->SetPosition(90, 150, 0);
        text->Clear();
        root->AddChild(text.Get(), 10);
        Fill();
    }
    ~Page()
    {
        root->DetachAll();
        GetInterfaceMng()->SetInstance(INSTID_FontMakerFirst, nullptr);
    }

    void Fill()
    {
        text->Clear();
        text->SetText(kPage);
        root->UpdateFrame();
        root->UpdateFrame(); // image sprites added in the first frame draw in the second
    }

    TextStyleDesc first, second;
    ref_ptr<VeskFontMaker> maker;
    ref_ptr<IGFont> body, ruby;
    ref_ptr<VeskRootJob> root;
    ref_ptr<VeskTextSprite> text;
};

void BM_TextPageCold(benchmark::State& state)
{
    Page page;
    for (auto _ : state) {
        page.maker->ClearCache();
        page.Fill();
    }
}
BENCHMARK(BM_TextPageCold)->Unit(benchmark::kMicrosecond);

void BM_TextPageWarm(benchmark::State& state)
{
    Page page;
    for (auto _ : state)
        page.Fill();
}
BENCHMARK(BM_TextPageWarm)->Unit(benchmark::kMicrosecond);

void BM_TextPageRedraw(benchmark::State& state)
{
    Page page;
    for (auto _ : state) {
        page.root->GetDrawTarget()->GetMultiRects()->AddRect(nullptr);
        page.root->UpdateFrame();
    }
}
BENCHMARK(BM_TextPageRedraw)->Unit(benchmark::kMicrosecond);

// A long page: the page's text repeated to N characters (without its ruby
// tags), set into the same sprite and shown whole (as after a click), one
// frame drawn. The sprite's box and the frame below it show about 330 of
// them; the rest lies past the frame's edge.
void BM_LongPage(benchmark::State& state)
{
    Page page;
    std::string plain;
    for (const char* p = kPage; *p != '\0'; ++p)
        if (*p != '<' && *p != '>' && *p != '=')
            plain += *p;
    std::string text;
    while (text.size() < size_t(state.range(0)) * 2)
        text += plain;
    text.resize(size_t(state.range(0)) * 2);
    for (auto _ : state) {
        page.text->Clear();
        page.text->SetText(text.c_str());
        page.root->UpdateFrame();
        page.text->ShowAll();
        page.root->UpdateFrame();
        page.root->UpdateFrame();
    }
    state.counters["characters"] = double(state.range(0));
}
BENCHMARK(BM_LongPage)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The long page as a line of the history shows it: a sprite 600 wide that
// grows with its text (margins 10, 10, 5, 5), clipped to a 600 x 400 text
// area at (100, 100) and centred on its slot there, so that the middle of
// its text is in sight.
struct HistoryLine {
    explicit HistoryLine(Page& page, size_t characters) : page(page)
    {
        std::string plain;
        for (const char* p = kPage; *p != '\0'; ++p)
            if (*p != '<' && *p != '>' && *p != '=')
                plain += *p;
        while (text.size() < characters * 2)
            text += plain;
        text.resize(characters * 2);
        page.text->Detach();
    }
    ~HistoryLine()
    {
        if (line.IsValid())
            line->Detach();
        page.root->UpdateFrame();
    }
    // A new line sprite, attached and drawn whole: its first frame lays it
    // out (and sizes it), the second shows it centred on the slot.
    void Open()
    {
        if (line.IsValid())
            line->Detach();
        line = ref_ptr<VeskTextSprite>(new VeskTextSprite());
        line->SetTextStyle(page.first);
        line->SetRubyStyle(page.second);
        line->StoreDefaultAttrib();
        line->Clear();
        line->SetAutoSize(false, true);
        line->SetSize(600, 1);
        line->SetMargins(10, 10, 5, 5);
        line->SetText(text.c_str());
        line->SetPosition(100, 300, 0);
        line->SetClipRect(&area);
        page.root->AddChild(line.Get(), 10);
        page.root->UpdateFrame();
        Scroll(0);
        page.root->UpdateFrame();
    }
    // The line moved to scroll position at, as the history eases it.
    void Scroll(int32_t at)
    {
        int32_t w = 0, h = 0;
        line->GetSize(&w, &h);
        line->SetPosition(100, 300 - h / 2 - at, 0);
    }

    Page& page;
    std::string text;
    const RECT area{100, 100, 700, 500};
    ref_ptr<VeskTextSprite> line;
};

void BM_HistoryLineOpen(benchmark::State& state)
{
    Page page;
    HistoryLine history(page, size_t(state.range(0)));
    for (auto _ : state)
        history.Open();
    state.counters["characters"] = double(state.range(0));
}
BENCHMARK(BM_HistoryLineOpen)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// One frame of the line scrolling by 12 pixels a frame (over 240 pixels
// and back).
void BM_HistoryLineScrollFrame(benchmark::State& state)
{
    Page page;
    HistoryLine history(page, size_t(state.range(0)));
    history.Open();
    int32_t step = 0;
    for (auto _ : state) {
        history.Scroll(12 * (step < 20 ? step : 40 - step));
        step = (step + 1) % 40;
        page.root->UpdateFrame();
    }
    state.counters["characters"] = double(state.range(0));
}
BENCHMARK(BM_HistoryLineScrollFrame)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMicrosecond);

// The page's characters as Unicode, for FreeType.
std::vector<uint32_t> PageCharacters()
{
    std::vector<uint32_t> out;
    const std::string utf8 = Cp932ToUtf8(kPage);
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = c;
        size_t n = 1;
        if (c >= 0xE0) {
            cp = (c & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F);
            n = 3;
        } else if (c >= 0xC0) {
            cp = (c & 0x1F) << 6 | (utf8[i + 1] & 0x3F);
            n = 2;
        }
        i += n;
        if (cp != '<' && cp != '>' && cp != '=')
            out.push_back(cp);
    }
    return out;
}

std::string IpaGothicPath()
{
    LOGFONTA lf{};
    lf.lfHeight = 24;
    std::strcpy(lf.lfFaceName, "IPAGothic");
    HFONT font = CreateFontIndirectA(&lf);
    const std::string line = DescribeFontFile(font);
    DeleteObject(font);
    const size_t start = line.find(' ') + 1;
    return line.substr(start, line.find(' ', start) - start);
}

void BM_FreeTypeDirect(benchmark::State& state)
{
    FreeTypeDirectRenderer renderer(IpaGothicPath(), 24);
    if (!renderer.IsOpen()) {
        state.SkipWithError("no IPAGothic");
        return;
    }
    const std::vector<uint32_t> chars = PageCharacters();
    for (auto _ : state)
        for (uint32_t c : chars)
            benchmark::DoNotOptimize(renderer.Render(c));
}
BENCHMARK(BM_FreeTypeDirect)->Unit(benchmark::kMicrosecond);

void BM_MemcpyGlyphBytes(benchmark::State& state)
{
    Page page;
    std::vector<std::pair<const uint32_t*, size_t>> sources;
    size_t total = 0;
    for (size_t i = 0; i < page.text->GetGlyphCount(); ++i) {
        const GlyphRecord* g = page.text->GetGlyph(i);
        if (!g->sprite.IsValid())
            continue;
        for (IGBg* image : {g->sprite->GetMainImage(), g->sprite->GetSecondImage()}) {
            if (!image)
                continue;
            int32_t w = 0, h = 0;
            image->GetSize(&w, &h);
            sources.emplace_back(image->GetBits(), size_t(w) * size_t(h) * 4);
            total += size_t(w) * size_t(h) * 4;
        }
    }
    std::vector<uint8_t> target(total);
    for (auto _ : state) {
        uint8_t* at = target.data();
        for (const auto& [bits, bytes] : sources) {
            std::memcpy(at, bits, bytes);
            at += bytes;
        }
        benchmark::DoNotOptimize(target.data());
    }
    state.counters["bytes"] = double(total);
}
BENCHMARK(BM_MemcpyGlyphBytes)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.iterations > 0)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.times;
    auto ratio = [&](const char* a, const char* b) {
        if (!t.count(a) || !t.count(b) || t[b] <= 0)
            return;
        std::printf("%s / %s = %.2f\n", a, b, t[a] / t[b]);
    };
    ratio("BM_TextPageWarm", "BM_FreeTypeDirect");   // goal: <= 1
    ratio("BM_TextPageRedraw", "BM_MemcpyGlyphBytes"); // goal: <= 5
    ratio("BM_TextPageCold", "BM_FreeTypeDirect");   // goal: <= 16
    benchmark::Shutdown();
    return 0;
}

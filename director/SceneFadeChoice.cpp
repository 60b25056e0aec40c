/*
 * Turns a page's scene_fade settings into a fader plug-in. ReadSceneFadeParams reads every
 * parameter of every type through Param, each with its default, and SceneFadeTime picks the
 * duration. MakeSceneFade chooses the class by type, taking the rule picture and zoom placements
 * from SceneFadeSources, and ReadZoomPlacements fills those placements from two pages.
 */
#include "director/SceneFadeChoice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "director/SfBlockFade.h"
#include "director/SfCrossFade.h"
#include "director/SfPanelFade.h"
#include "director/SfRasterFade.h"
#include "director/SfRotateFade.h"
#include "director/SfShadingOffFade.h"
#include "director/SfWipe.h"
#include "graphics/IGBgMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskCreators.h"
#include "storage/StorageCreators.h"

namespace {

bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The parameter's text when it is a text item, else the default.
std::string Param(IGCDBNode* page, const char* name, const char* fallback)
{
    const std::string path = std::string("page_setting/scene_fade/param/") + name;
    IGCDBData* data = page != nullptr ? page->GetData(path.c_str()) : nullptr;
    if (data == nullptr || data->GetType() != CDB_TYPE_STRING)
        return fallback;
    return static_cast<IGCDBDataString*>(data)->Get();
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

char First(const std::string& text)
{
    // Empty text gives NUL, which matches none of the letters tested.
    return text.empty() ? '\0' : Lower(text[0]);
}

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return i == a.size() && b[i] == '\0';
}

} // namespace

int32_t ScriptInt(const char* text)
{
    if (text == nullptr)
        return 0;
    while (IsSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = std::min<int64_t>(value * 10 + (*text - '0'), int64_t(INT32_MAX) + 1);
    value = negative ? -value : value;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

float ScriptFloat(const char* text)
{
    if (text == nullptr)
        return 0.0f;
    const float value = float(std::strtod(text, nullptr));
    // "1e39" fits a double but overflows a float to infinity, so it gives 0.
    return std::isfinite(value) ? value : 0.0f;
}

SceneFadeParams ReadSceneFadeParams(IGCDBNode* page)
{
    SceneFadeParams p;
    if (page == nullptr)
        return p;
    // The GetOrCreate calls add missing type, nonwait and time items to the page.
    p.type = page->GetOrCreateString("page_setting/scene_fade/type")->Get();
    p.nonwait = page->GetOrCreateLong("page_setting/scene_fade/nonwait")->Get() != 0;
    p.time = page->GetOrCreateLong("page_setting/scene_fade/time")->Get();

    p.file = Param(page, "file", "");
    p.curve = ScriptInt(Param(page, "trans", "1").c_str());
    // The sign inverts the rule; abs in 64 bits (INT32_MIN has no 32-bit
    // magnitude), then the low 8 bits.
    const int64_t range = ScriptInt(Param(page, "range", "32").c_str());
    p.invert = range < 0;
    // "-40" sets invert with range 40; "300" gives 300 & 0xFF = 44.
    p.range = uint8_t((range < 0 ? -range : range) & 0xFF);

    const char kind = First(Param(page, "type", "normal"));
    // Any first letter other than 'n' or 'r', including that of an empty text, gives kind 2.
    p.shadeKind = kind == 'n' ? 0 : kind == 'r' ? 1 : 2;
    p.flush = EqualsIgnoringCase(Param(page, "flush", "false"), "true");

    const char zoom = First(Param(page, "zoom", "n"));
    const char turn = First(Param(page, "rotate", "n"));
    const char reverse = First(Param(page, "reverce", "f"));
    // The defaults give 0x10 | 1 = 0x11. Zoom "both" with the default rotate and reverce "true"
    // gives 0x30 | 1 | 4 = 0x35, and an unknown letter adds no bits.
    p.rotateFlags = (zoom == 'p' ? 0x20 : zoom == 'n' ? 0x10 : zoom == 'b' ? 0x30 : 0) |
                    (turn == 'p' ? 2 : turn == 'n' ? 1 : turn == 'b' ? 3 : 0) | (reverse == 't' ? 4 : 0);
    p.turns = ScriptFloat(Param(page, "round", "180").c_str()) / 360.0f;

    // The same "type" text is read as a panel number, so a named shade kind such as "normal" reads
    // as panel 0; "rotate" and "dir" are likewise shared between types.
    p.panelType = ScriptInt(Param(page, "type", "0").c_str());

    p.blockSize = ScriptInt(Param(page, "size", "10").c_str());
    p.blockMove = ScriptInt(Param(page, "move", "100").c_str());
    p.blockFloat = ScriptInt(Param(page, "float", "20").c_str());
    p.timeRatio = ScriptFloat(Param(page, "time_ratio", "0.5").c_str());
    p.blockRotate = Param(page, "rotate", "true") == "true";
    p.blockDir = Param(page, "dir", "");

    p.wipeWidth = ScriptInt(Param(page, "width", "800").c_str());
    p.wipeDir = Param(page, "dir", "");
    p.sudare = ScriptInt(Param(page, "sudare", "0").c_str());

    p.rasterT = ScriptInt(Param(page, "t", "1500").c_str());
    p.rasterL = ScriptInt(Param(page, "l", "150").c_str());
    p.rasterAs = ScriptInt(Param(page, "as", "500").c_str());
    p.rasterAd = ScriptInt(Param(page, "ad", "800").c_str());
    return p;
}

int32_t SceneFadeTime(int32_t time, int32_t changeMask, const std::string& screenEffect)
{
    // A zero time with only the stand bit 4 gives 400, which becomes 200 under "high"; the halving
    // is integer division.
    if (time == 0)
        time = (changeMask & 3) != 0 ? 1000 : (changeMask & 4) != 0 ? 400 : 1000;
    if (screenEffect == "high")
        time /= 2;
    return time;
}

ref_ptr<IGAlphaMap> LoadAlphaMap(const char* path)
{
    ref_ptr<IGAlphaMap> map;
    // Every failure returns an empty pointer, never a half-made map.
    if (FAILED(CreateInstance(CLSID_VeskAlphaMap, &map)) || !map.IsValid())
        return ref_ptr<IGAlphaMap>();
    ref_ptr<IGStream> stream = OpenStreamByName(path);
    if (!stream.IsValid() || FAILED(map->Load(stream.Get())))
        return ref_ptr<IGAlphaMap>();
    return map;
}

SceneFadeRule LoadSceneFadeRule(const std::string& file)
{
    SceneFadeRule rule;
    const std::string path = "pic/" + file;
    rule.map = LoadAlphaMap(path.c_str());
    // The image is tried only when the alpha map does not load.
    if (!rule.map.IsValid())
        rule.picture = LoadImageByName(path.c_str(), 5);
    return rule;
}

ZoomPlane MakeZoomPlane(const PlaneInfo& info, IGBg* picture)
{
    ZoomPlane plane;
    plane.x = info.x;
    plane.y = info.y;
    // A zoom of 2048 becomes 0.5.
    plane.zoomX = float(info.zoomX) / 4096.0f;
    plane.zoomY = float(info.zoomY) / 4096.0f;
    plane.picture = ref_ptr<IGBg>(picture);
    return plane;
}

namespace {

int32_t NumberAt(IGCDBNode* page, const char* path)
{
    // A missing number is created as an item in the page; a null page gives 0.
    IGCDBDataLong* item = page != nullptr ? page->GetOrCreateLong(path) : nullptr;
    return item != nullptr ? item->Get() : 0;
}

PlaneInfo PlaneAt(IGCDBNode* page, const char* path)
{
    return ReadPlaneInfo(page != nullptr ? page->GetNode(path) : nullptr);
}

} // namespace

void ReadZoomPlacements(IGCDBNode* previous, IGCDBNode* current, const ZoomPictureLoader& loadCg,
                        const ZoomPictureLoader& loadBg, ZoomPlane* from, ZoomPlane* to)
{
    const int32_t prevCg = NumberAt(previous, "plane/cg/no"), prevBg = NumberAt(previous, "plane/bg/no");
    const int32_t cg = NumberAt(current, "plane/cg/no"), bg = NumberAt(current, "plane/bg/no");
    // From-side example: a previous cg of 3 with a current cg of 3 gives an empty picture, so only
    // the placement changes. A previous background is loaded when it differs or when the current
    // page shows a cg.
    if (prevCg != 0) {
        const ref_ptr<IGBg> picture = prevCg != cg ? loadCg(prevCg) : ref_ptr<IGBg>();
        *from = MakeZoomPlane(PlaneAt(previous, "plane/cg/plane_info"), picture.Get());
    } else {
        const ref_ptr<IGBg> picture = prevBg != bg || cg != 0 ? loadBg(prevBg) : ref_ptr<IGBg>();
        *from = MakeZoomPlane(PlaneAt(previous, "plane/bg/plane_info"), picture.Get());
    }
    // The to-side picture is always loaded, the cg when there is one, else the background.
    if (cg != 0)
        *to = MakeZoomPlane(PlaneAt(current, "plane/cg/plane_info"), loadCg(cg).Get());
    else
        *to = MakeZoomPlane(PlaneAt(current, "plane/bg/plane_info"), loadBg(bg).Get());
}

ref_ptr<IGFaderPlugin> MakeSceneFade(const SceneFadeParams& p, const SceneFadeSources& sources)
{
    // Without a file, the curve alone shapes the cross fade. With a file, the map is tried and
    // then the picture; with neither, or with no rule source, the fade falls back to the fixed
    // argument 4.
    if (p.type == "cross") {
        if (p.file.empty())
            return ref_ptr<IGFaderPlugin>(new SfCrossFade(p.curve));
        const SceneFadeRule rule = sources.rule ? sources.rule(p.file) : SceneFadeRule();
        if (rule.map.IsValid())
            return ref_ptr<IGFaderPlugin>(new SfCrossFade(rule.map.Get(), p.range, p.invert, nullptr, p.curve));
        if (rule.picture.IsValid())
            return ref_ptr<IGFaderPlugin>(new SfCrossFade(rule.picture.Get(), p.range, p.invert, nullptr, p.curve));
        return ref_ptr<IGFaderPlugin>(new SfCrossFade(4));
    }
    if (p.type == "shadeoff")
        return ref_ptr<IGFaderPlugin>(new SfShadingOffFade(p.shadeKind, p.flush));
    if (p.type == "rotate")
        return ref_ptr<IGFaderPlugin>(new SfRotateFade(p.rotateFlags, p.turns));
    if (p.type == "zoom")
        return ref_ptr<IGFaderPlugin>(new SfZoomFade(sources.from, sources.to));
    if (p.type == "panel")
        return ref_ptr<IGFaderPlugin>(new SfPanelFade(p.panelType));
    if (p.type == "block")
        return ref_ptr<IGFaderPlugin>(
            new SfBlockFade(p.blockSize, p.blockMove, p.blockFloat, p.timeRatio, p.blockRotate, p.blockDir.c_str()));
    if (p.type == "wipe")
        return ref_ptr<IGFaderPlugin>(new SfWipe(p.wipeWidth, p.wipeDir.c_str(), p.sudare));
    if (p.type == "raster")
        return ref_ptr<IGFaderPlugin>(new SfRasterFade(p.rasterT, p.rasterL, p.rasterAs, p.rasterAd));
    // An unknown type, including an empty one, gives a null plug-in.
    return ref_ptr<IGFaderPlugin>();
}

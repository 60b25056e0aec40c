// The "fade" command of vesk-data (see FadeCommand.h).
#include "tools/vesk-data/FadeCommand.h"

#include <cstdlib>

#include "director/SceneFadeChoice.h"
#include "director/SfCrossFade.h"
#include "graphics/VeskAlphaMap.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskCreators.h"
#include "platform/CrtRand.h"
#include "storage/StorageCreators.h"
#include "storage/VeskMemStream.h"
#include "tools/vesk-data/ImageTool.h"
#include "tools/vesk-data/ToolShared.h"

namespace {

// Accepts an optional '-' followed only by digits, so a '+', spaces or an empty digit run are
// refused before std::stoll sees them. The 12-character cap keeps every accepted text within long
// long, so stoll cannot throw. Example: "-5" with low 0 fails the range check and leaves *out
// untouched.
bool ParseInt(const std::string& text, int64_t low, int64_t high, int64_t* out)
{
    if (text.empty() || text.size() > 12)
        return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size() || text.find_first_not_of("0123456789", i) != std::string::npos)
        return false;
    const long long value = std::stoll(text);
    if (value < low || value > high)
        return false;
    *out = value;
    return true;
}

int32_t Int32(const std::string& text, const std::string& what)
{
    int64_t value = 0;
    if (!ParseInt(text, INT32_MIN, INT32_MAX, &value))
        ToolFail(what + " must be a 32-bit number", 2);
    return int32_t(value);
}

// X,Y,ZX,ZY.
struct Placement {
    // The zooms are in 1/4096, so 4096 is unscaled and 2048 is half size. The defaults place a
    // picture at the origin, unscaled.
    int32_t x = 0, y = 0, zoomX = 4096, zoomY = 4096;
};

// Splits on every comma and keeps empty fields. "1,2,,4" gives four parts, then fails on the empty
// one. A trailing comma makes five parts and fails the count.
Placement ParsePlacement(const std::string& text, const std::string& what)
{
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ',')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    if (parts.size() != 4)
        ToolFail(what + " takes X,Y,ZX,ZY", 2);
    return {Int32(parts[0], what), Int32(parts[1], what), Int32(parts[2], what), Int32(parts[3], what)};
}

// A screen picture: the file's image, without alpha like the screen.
ref_ptr<IGBg> LoadPicture(const std::string& path)
{
    ref_ptr<IGBg> image = LoadImageFile(path);
    ref_ptr<IGBg> picture;
    if (FAILED(CreateInstance(CLSID_VeskBg, &picture)) || !picture.IsValid() || FAILED(picture->CopyFrom(image.Get())))
        ToolFail(path + ": cannot make the picture");
    picture->SetAlpha(false);
    return picture;
}

// The rule of a cross fade from a host file: an alpha map, else an image.
SceneFadeRule LoadHostRule(const std::string& path)
{
    SceneFadeRule rule;
    std::vector<uint8_t> bytes = ToolReadHostFile(path);
    ref_ptr<VeskMemStream> stream(new VeskMemStream(bytes.data(), uint32_t(bytes.size())));
    ref_ptr<VeskAlphaMap> map(new VeskAlphaMap());
    // The alpha-map probe comes first, and the seek rewinds before Load in case CanLoad has read
    // from the stream. Data that is not an alpha map is loaded again from the path as an image.
    if (map->CanLoad(stream.Get())) {
        stream->Seek(0);
        if (FAILED(map->Load(stream.Get())))
            ToolFail(path + ": damaged amap data");
        rule.map = ref_ptr<IGAlphaMap>(map.Get());
        return rule;
    }
    rule.picture = LoadImageFile(path);
    return rule;
}

const char kUsage[] = "usage: vesk-data fade TYPE TOTAL ELAPSED OLD NEW OUT [NAME=VALUE]...";

} // namespace

int RunFadeCommand(const std::vector<std::string>& a)
{
    if (a.size() < 7)
        ToolFail(kUsage, 2);
    const std::string type = ToolToCp932(a[1], "TYPE");
    const int32_t total = Int32(a[2], "TOTAL");
    const int32_t elapsed = Int32(a[3], "ELAPSED");
    const std::string& outName = a[6];
    // The output extension is checked before anything is loaded, so a bad OUT fails with status 2
    // before any work.
    CheckImageOutput(outName);

    ref_ptr<IGCDBNode> page = CreateCDBNode();
    page->GetOrCreateString("page_setting/scene_fade/type")->Set(type.c_str());
    std::string ruleFile;
    Placement from, to;
    uint32_t seed = 1;
    // Parameters start after OUT. The tool takes from, to, seed and file itself; every other NAME
    // goes into the page under page_setting/scene_fade/param/. A later repeat of a name overrides
    // an earlier one.
    for (size_t i = 7; i < a.size(); ++i) {
        const size_t eq = a[i].find('=');
        if (eq == std::string::npos || eq == 0)
            ToolFail("parameters are NAME=VALUE: " + a[i], 2);
        const std::string name = a[i].substr(0, eq), value = a[i].substr(eq + 1);
        // Keeps each NAME a single key directly under param/.
        if (name.find_first_of("/\\") != std::string::npos)
            ToolFail("a parameter name may not hold '/' or '\\': " + name, 2);
        if (name == "from") {
            from = ParsePlacement(value, "from");
        } else if (name == "to") {
            to = ParsePlacement(value, "to");
        } else if (name == "seed") {
            int64_t n = 0;
            if (!ParseInt(value, 0, UINT32_MAX, &n))
                ToolFail("seed must be a number from 0 to 4294967295", 2);
            seed = uint32_t(n);
        } else if (name == "file") {
            // A host path: the page only needs to know that a rule is named.
            ruleFile = value;
            // A non-empty value puts the name "rule" in the page, and an empty value sets an empty
            // name. The rule source below ignores the name it is asked for and reads ruleFile.
            page->GetOrCreateString("page_setting/scene_fade/param/file")->Set(value.empty() ? "" : "rule");
        } else {
            page->GetOrCreateString(("page_setting/scene_fade/param/" + ToolToCp932(name, "parameter name")).c_str())
                ->Set(ToolToCp932(value, name).c_str());
        }
    }

    ref_ptr<IGBg> oldPicture = LoadPicture(a[4]);
    ref_ptr<IGBg> newPicture = LoadPicture(a[5]);
    // The target takes NEW's size, so OLD must match it exactly.
    const SIZE size = *newPicture->GetSize();
    if (oldPicture->GetSize()->cx != size.cx || oldPicture->GetSize()->cy != size.cy)
        ToolFail(a[4] + " and " + a[5] + " differ in size");

    const SceneFadeParams params = ReadSceneFadeParams(page.Get());
    SceneFadeSources sources;
    // The lambda holds ruleFile by reference, and ruleFile lives until this function returns after
    // End.
    sources.rule = [&ruleFile](const std::string&) { return LoadHostRule(ruleFile); };
    sources.from = MakeZoomPlane(PlaneInfo{from.x, from.y, 255, from.zoomX, from.zoomY}, oldPicture.Get());
    sources.to = MakeZoomPlane(PlaneInfo{to.x, to.y, 255, to.zoomX, to.zoomY}, newPicture.Get());
    ref_ptr<IGFaderPlugin> plugin = MakeSceneFade(params, sources);
    // When the director makes no plug-in for the page, a cross fade is run instead.
    if (!plugin.IsValid())
        plugin = ref_ptr<IGFaderPlugin>(new SfCrossFade(4));

    ref_ptr<IGBg> target;
    if (FAILED(CreateInstance(CLSID_VeskBg, &target)) || !target.IsValid() ||
        FAILED(target->Create(size.cx, size.cy, false, false)))
        ToolFail("cannot make the target picture");
    // Opaque black, so any pixel the plug-in does not draw comes out black in OUT.
    target->Fill(0xFF000000u, nullptr);
    // Seeded just before the plug-in starts, so the same seed gives the same frame.
    CrtSrand(seed);
    plugin->Begin(total, oldPicture.Get());
    plugin->BeginEx(total, oldPicture.Get(), newPicture.Get());
    plugin->Update(total, elapsed, newPicture.Get());
    const RECT clip{0, 0, size.cx, size.cy};
    plugin->Draw(target.Get(), &clip, newPicture.Get());
    plugin->End();
    WriteImageFile(target.Get(), outName);
    return 0;
}

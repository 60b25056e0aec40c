// The scene transition a page asks for: its parameters read from the
// page's "page_setting/scene_fade" settings with their defaults, the
// duration rule, the rule-map loader and the plug-in made from them. The
// director's SelectSceneFade uses them, and so can the data tool.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "director/PlaneInfo.h"
#include "director/SfZoomFade.h"
#include "graphics/IGAlphaMap.h"
#include "graphics/IGSceneFader.h"
#include "kernel/ref_ptr.h"
#include "storage/IGCDBNode.h"

// atoi and atof of script texts: a leading number, 0 when there is none;
// an integer beyond 32 bits gives the nearest end, a float that is not
// finite gives 0.
int32_t ScriptInt(const char* text);
float ScriptFloat(const char* text);

struct SceneFadeParams {
    std::string type;
    bool nonwait = false;
    int32_t time = 0;
    // "cross"
    std::string file;
    int32_t curve = 1;
    uint8_t range = 32;
    bool invert = false;
    // "shadeoff"
    int32_t shadeKind = 0;
    bool flush = false;
    // "rotate": the flag bits and the turns
    int32_t rotateFlags = 0;
    float turns = 0.5f;
    // "panel"
    int32_t panelType = 0;
    // "block"
    int32_t blockSize = 10;
    int32_t blockMove = 100;
    int32_t blockFloat = 20;
    float timeRatio = 0.5f;
    bool blockRotate = true;
    std::string blockDir;
    // "wipe"
    int32_t wipeWidth = 800;
    std::string wipeDir;
    int32_t sudare = 0;
    // "raster"
    int32_t rasterT = 1500;
    int32_t rasterL = 150;
    int32_t rasterAs = 500;
    int32_t rasterAd = 800;
};

// Reads type, nonwait, time (created when missing) and every parameter of
// the page (a missing or non-text parameter takes its default).
SceneFadeParams ReadSceneFadeParams(IGCDBNode* page);

// The duration: the page's time, or by the change mask when 0 (1000 for a
// cg or bg change, else 400 for stands, else 1000), halved for "high".
int32_t SceneFadeTime(int32_t time, int32_t changeMask, const std::string& screenEffect);

// An "AMAP" file by path; empty when it does not open or load.
ref_ptr<IGAlphaMap> LoadAlphaMap(const char* path);

// The rule picture a "cross" fade names by "file": an alpha map, else a
// picture; both empty when nothing loads.
struct SceneFadeRule {
    ref_ptr<IGAlphaMap> map;
    ref_ptr<IGBg> picture;
};
// The game's rule: "pic/" + file as an "AMAP" file, else as an image.
SceneFadeRule LoadSceneFadeRule(const std::string& file);

// A zoom placement from a plane's offset and zoom (1/4096) and its picture.
ZoomPlane MakeZoomPlane(const PlaneInfo& info, IGBg* picture);

// The placements of a "zoom" transition: the previous page's event picture
// (else its background) and the current page's, by their "plane/cg/no",
// "plane/bg/no" and plane infos. A previous picture is loaded only when it
// differs from the current one: the same picture moves and scales alone.
using ZoomPictureLoader = std::function<ref_ptr<IGBg>(int32_t number)>;
void ReadZoomPlacements(IGCDBNode* previous, IGCDBNode* current, const ZoomPictureLoader& loadCg,
                        const ZoomPictureLoader& loadBg, ZoomPlane* from, ZoomPlane* to);

// What a transition takes besides its parameters: where its rule comes
// from (the data tool reads host files instead) and, for "zoom", the
// previous and the current placement.
struct SceneFadeSources {
    std::function<SceneFadeRule(const std::string& file)> rule = LoadSceneFadeRule;
    ZoomPlane from;
    ZoomPlane to;
};

// The plug-in of a known type; null for other types (the caller's fallback
// cross fade then runs).
ref_ptr<IGFaderPlugin> MakeSceneFade(const SceneFadeParams& params, const SceneFadeSources& sources = {});

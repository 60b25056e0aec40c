// Page planes: the comparison of a page's pictures with the previous page's,
// their set-up in the layers "bg", "cg" and "ov" and the stand manager, the
// zoom mode's letterbox bands, and the loading of the table's pictures.
#include <cmath>
#include <cstdio>

#include "director/ScreenFade.h"
#include "director/SceneFadeChoice.h"
#include "director/SfCrossFade.h"
#include "director/VeskScDirector.h"
#include "graphics/IGBgMng.h"
#include "graphics/IGDisplay.h"
#include "graphics/IGSceneFader.h"
#include "kernel/FloatToInt.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "kernel/VeskTimeCounter.h"
#include "platform/CrtNumbers.h"
#include "scenario/IGScPlayer.h"
#include "scenario/ScenarioTree.h"
#include "sprite/VeskSpriteBg.h"
#include "sprite/VeskSpriteBox.h"
#include "sprite/ZoomImage.h"
#include "storage/IGCDBNode.h"

namespace {

// Returns the display's root job, or null when no display singleton is registered.
VeskRootJob* DisplayRootJob()
{
    IGDisplay* display = VeskIfSingleton<IGDisplay>::Get(INSTID_Display);
    return display != nullptr ? display->GetRootJob() : nullptr;
}

// Reads a long value at path below node; a null node or a null item gives 0.
int32_t GetOrCreateInt(IGCDBNode* node, const char* path)
{
    if (node == nullptr)
        return 0;
    IGCDBDataLong* item = node->GetOrCreateLong(path);
    return item != nullptr ? item->Get() : 0;
}

// Text counterpart of GetOrCreateInt: a null node, item or text all give an empty std::string, so
// callers can compare the results without null checks.
std::string GetOrCreateText(IGCDBNode* node, const char* path)
{
    if (node == nullptr)
        return std::string();
    IGCDBDataString* item = node->GetOrCreateString(path);
    const char* text = item != nullptr ? item->Get() : nullptr;
    return text != nullptr ? text : "";
}

// Every picture load in this file goes through here with the same second argument 5, so changing
// it affects every cg, bg, overlay and tone picture.
ref_ptr<IGBg> LoadPicture(const std::string& path)
{
    return LoadImageByName(path.c_str(), 5);
}

// Formats one integer into a 32-byte buffer, which snprintf truncates if needed; a format such as
// "stand/%d" plus the longest int32_t fits well within it.
std::string Format(const char* format, int32_t n)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, n);
    return buffer;
}

// GetNode that accepts a null node, so a missing table simply yields a missing entry.
IGCDBNode* NodeOf(IGCDBNode* node, const std::string& path)
{
    return node != nullptr ? node->GetNode(path.c_str()) : nullptr;
}

} // namespace

// Looks up "<table>/<number>/defzoom" in the player's table node and parses it as a float;
// PlacePicture multiplies it into the zoom, so 1.0 leaves the size unchanged.
float VeskScDirector::ReadDefZoom(const char* table, int32_t number)
{
    IGCDBNode* tables = m_player.IsValid() ? m_player->GetTableNode() : nullptr;
    const std::string text = TreeString(tables, (std::string(table) + "/" + std::to_string(number) + "/defzoom").c_str());
    return float(CrtAtof(text.c_str()));
}

// Returns null when no "cg/<n>" entry exists; otherwise loads "pic/" plus the entry's filename,
// with postfix inserted through InsertPostfix when one is given.
ref_ptr<IGBg> VeskScDirector::LoadCg(int32_t cg, bool markSeen, const char* postfix)
{
    IGCDBNode* tables = m_player.IsValid() ? m_player->GetTableNode() : nullptr;
    IGCDBNode* entry = NodeOf(tables, Format("cg/%d", cg));
    if (entry == nullptr)
        return ref_ptr<IGBg>();
    std::string file = TreeString(entry, "filename");
    if (postfix != nullptr)
        file = InsertPostfix(file, postfix);
    ref_ptr<IGBg> image = LoadPicture("pic/" + file);
    // Sets /cg/<n> to 1 in the global node even when the picture failed to load; m_player is valid
    // here, because entry can only be found through its table node.
    if (markSeen)
        SetTreeInt(m_player->GetGlobalNode(), Format("/cg/%d", cg).c_str(), 1);
    return image;
}

// Like LoadCg for "bg/<n>", but with no postfix and no seen mark; null when the entry is missing.
ref_ptr<IGBg> VeskScDirector::LoadBg(int32_t bg)
{
    IGCDBNode* tables = m_player.IsValid() ? m_player->GetTableNode() : nullptr;
    IGCDBNode* entry = NodeOf(tables, Format("bg/%d", bg));
    if (entry == nullptr)
        return ref_ptr<IGBg>();
    return LoadPicture("pic/" + TreeString(entry, "filename"));
}

// Returns a sprite whenever one can be created; a missing cg picture leaves the sprite without an
// image rather than failing.
ref_ptr<VeskSprite> VeskScDirector::LoadCgSprite(int32_t cg, bool markSeen, const char* postfix)
{
    ref_ptr<VeskSpriteBg> sprite = CreateSpriteBg();
    if (!sprite.IsValid())
        return ref_ptr<VeskSprite>();
    ref_ptr<IGBg> image = LoadCg(cg, markSeen, postfix);
    if (image.IsValid())
        sprite->SetBg(image.Get());
    return ref_ptr<VeskSprite>(sprite);
}

// Builds a bg sprite, optionally with a blurred picture cached under "boke_bg:<bg>:<blur>".
// SetupPlanes passes the zoom mode as blur, so any nonzero value gets the same treatment and
// differs only in the cache key. Failures fall back to the plain picture, and a missing blur
// result falls back to the unblurred crop.
ref_ptr<VeskSprite> VeskScDirector::LoadBgSprite(int32_t bg, int32_t blur)
{
    ref_ptr<VeskSpriteBg> sprite = CreateSpriteBg();
    if (!sprite.IsValid())
        return ref_ptr<VeskSprite>();
    ref_ptr<IGBg> image = LoadBg(bg);
    if (!image.IsValid())
        return ref_ptr<VeskSprite>(sprite);
    int32_t w = 0, h = 0;
    image->GetSize(&w, &h);
    // A picture under 2 pixels either way has no half-size copy to blur.
    if (blur == 0 || w < 2 || h < 2) {
        sprite->SetBg(image.Get());
        return ref_ptr<VeskSprite>(sprite);
    }
    char key[48];
    std::snprintf(key, sizeof key, "boke_bg:%d:%d", bg, blur);
    IGBgMng* images = VeskIfSingleton<IGBgMng>::Get(INSTID_ImageMng);
    ref_ptr<IGBg> cached;
    if (images != nullptr && SUCCEEDED(images->LookupCache(key, cached.ReleaseAndGetAddressOf())) && cached.IsValid()) {
        sprite->SetBg(cached.Get());
        return ref_ptr<VeskSprite>(sprite);
    }
    // The blurred copy is a central crop in which mx and my trim k/2 of the size from each side.
    // For an 800x600 picture, mx = trunc(800 * 0.23076922 * 0.5) = 92 and my = 69, so the source
    // rectangle is {92, 69, 708, 531}.
    DirectorSeams& seams = GetDirectorSeams();
    const float k = 0.23076922f;
    const int32_t mx = TruncToInt32(float(w) * k * 0.5f);
    const int32_t my = TruncToInt32(float(h) * k * 0.5f);
    const RECT source{mx, my, w - mx, h - my};
    ref_ptr<IGBg> half;
    if (FAILED(CreateInstance(CLSID_VeskBg, &half)) || FAILED(half->Create(w / 2, h / 2, false, false))) {
        sprite->SetBg(image.Get());
        return ref_ptr<VeskSprite>(sprite);
    }
    const SIZE halfSize{w / 2, h / 2};
    // The crop is drawn scaled into the half-size image, blurred by the focus-out seam with
    // argument 7 when the seam is set, then scaled back up to the full w by h, so the sprite shows
    // the softened centre enlarged to the original size.
    half->Blt(image.Get(), 0, 0, 255, &source, &halfSize, nullptr, BltNormal);
    ref_ptr<IGBg> blurred = seams.focusOutFilter ? seams.focusOutFilter(half.Get(), 7) : half;
    if (!blurred.IsValid())
        blurred = half;
    ref_ptr<IGBg> full;
    const SIZE fullSize{w, h};
    if (FAILED(ShrinkImage(blurred.Get(), &fullSize, full.ReleaseAndGetAddressOf())) || !full.IsValid())
        full = image;
    sprite->SetBg(full.Get());
    // Only the final full-size result is cached, so a later call with the same bg and blur skips
    // the crop and blur steps.
    if (images != nullptr)
        images->AddToCache(key, full.Get(), 5);
    return ref_ptr<VeskSprite>(sprite);
}

// Returns an empty VeskSprite when the stx opener seam is missing or the stand entry has no string
// "stx", and returns null only when the stx file cannot be opened. With large set, the
// LargeStandPath variant is tried first and the normal path is the fallback.
ref_ptr<VeskSprite> VeskScDirector::LoadStand(const char* name, const char* cloth, int32_t face, bool large, int32_t arg)
{
    DirectorSeams& seams = GetDirectorSeams();
    IGCDBNode* tables = m_player.IsValid() ? m_player->GetTableNode() : nullptr;
    const std::string standName = name != nullptr ? name : "";
    IGCDBNode* entry = NodeOf(tables, "stand/" + standName);
    IGCDBData* stx = entry != nullptr ? entry->GetData("stx") : nullptr;
    if (!seams.openStx || stx == nullptr || stx->GetType() != CDB_TYPE_STRING)
        return ref_ptr<VeskSprite>(new VeskSprite());
    const std::string path = "pic/" + TreeString(entry, "stx");
    ref_ptr<VeskSprite> stand;
    bool opened = false;
    if (large)
        opened = seams.openStx(LargeStandPath(path).c_str(), &stand);
    if (!opened)
        opened = seams.openStx(path.c_str(), &stand);
    if (!opened) {
        // The reported path is the normal form, even when the large form was tried first.
        ReportError(GlobalErrorReporter, "STXファイルがオープンできません(%s)", path.c_str());
        return ref_ptr<VeskSprite>();
    }
    std::string clothName = cloth != nullptr ? cloth : "";
    // The cloth name "default" is replaced by the entry's string "default_cloth" when there is
    // one; otherwise "default" itself is used for the face map lookup.
    if (clothName == "default") {
        IGCDBData* def = entry->GetData("default_cloth");
        if (def != nullptr && def->GetType() == CDB_TYPE_STRING)
            clothName = TreeString(entry, "default_cloth");
    }
    // Looks up stand/<name>/face_map/<cloth>/<face>. Only a long value there selects a face
    // through the setStxStand seam; otherwise the stand is returned as opened. tables is non-null
    // here, because entry was found through it.
    IGCDBData* index = tables->GetData(("stand/" + standName + "/face_map/" + clothName + "/" + std::to_string(face)).c_str());
    if (index != nullptr && index->GetType() == CDB_TYPE_LONG && seams.setStxStand)
        seams.setStxStand(stand.Get(), clothName.c_str(), static_cast<IGCDBDataLong*>(index)->Get(), arg);
    return stand;
}

// Applies a PlaneInfo to a loaded picture. Zoom values are fixed point with 4096 as 1.0 and are
// multiplied by the table's default zoom d: for w = 800, d = 1 and zoomX = 8192, w2 = 1600.
void VeskScDirector::PlacePicture(VeskSprite* sprite, const PlaneInfo& p, float d, bool isCg)
{
    if (sprite == nullptr)
        return;
    sprite->SetAlpha(uint8_t(p.alpha));
    int32_t w = 0, h = 0;
    sprite->GetSize(&w, &h);
    // Saturating, NaN 0: a damaged "defzoom" gives no absurd size.
    const int32_t w2 = TruncToInt32(double(float(w) * d) * (double(p.zoomX) / 4096.0));
    const int32_t h2 = TruncToInt32(double(d * float(h)) * (double(p.zoomY) / 4096.0));
    // Apart from the alpha, nothing is done at unit scale, except that a cg with an offset is
    // still redrawn; a bg ignores x and y unless it is also scaled.
    const bool scaled = p.zoomX != 4096 || p.zoomY != 4096 || d != 1.0f;
    const bool needed = isCg ? (p.x != 0 || p.y != 0 || scaled) : scaled;
    if (!needed)
        return;
    // An image sprite is redrawn into a new canvas of its original size, with the scaled picture
    // centred on (400 + x, 300 + y). With w2 = 1600 and x = 0, the left edge lands at -400, so
    // only the middle 800 columns show. A scaled size of zero or less draws nothing, and failing
    // to create the canvas leaves the sprite unchanged.
    if (auto* imageSprite = dynamic_cast<VeskSpriteBg*>(sprite)) {
        ref_ptr<IGBg> image;
        imageSprite->GetBg(&image, nullptr);
        ref_ptr<IGBg> canvas;
        if (!image.IsValid() || w < 1 || h < 1 || FAILED(CreateInstance(CLSID_VeskBg, &canvas)) ||
            FAILED(canvas->Create(w, h, false, false)))
            return;
        const SIZE size{w2, h2};
        if (w2 > 0 && h2 > 0)
            canvas->Blt(image.Get(), p.x - w2 / 2 + 400, p.y - h2 / 2 + 300, 255, nullptr, &size, nullptr, BltSmooth);
        imageSprite->SetBg(canvas.Get());
        return;
    }
    // Other sprites are scaled about their centre instead, and x and y are not applied on this
    // path.
    sprite->SetPivot(w / 2, h / 2, 0);
    sprite->SetScale(float(p.zoomX) * d / 4096.0f, float(p.zoomY) * d / 4096.0f);
}

// Makes an 800x600 picture with black bands filled over rows 0 to 75 and 525 to 600, leaving the
// 450 rows between as created; this is the zoom mode's "#obi" letterbox. Null on any creation
// failure.
ref_ptr<VeskSprite> VeskScDirector::MakeBandSprite()
{
    ref_ptr<VeskSpriteBg> sprite = CreateSpriteBg();
    ref_ptr<IGBg> image;
    if (!sprite.IsValid() || FAILED(CreateInstance(CLSID_VeskBg, &image)) || FAILED(image->Create(800, 600, true, false)))
        return ref_ptr<VeskSprite>();
    const RECT top{0, 0, 800, 75};
    const RECT bottom{0, 525, 800, 600};
    image->Fill(0xFF000000u, &top);
    image->Fill(0xFF000000u, &bottom);
    sprite->SetBg(image.Get());
    return ref_ptr<VeskSprite>(sprite);
}

// Sets the "ov" layer from an overlay name. "#sep" and "#mono" build a tone sprite through the
// sepia seam, "#obi" gives the letterbox bands, and any other non-empty name is parsed as overlay
// text. An empty name clears the layer only when zoom is 0, so in the zoom mode the current
// content stays. The page argument is not used.
void VeskScDirector::SetOverlay(IGCDBNode*, const std::string& name, int32_t zoom, int32_t fadeMs)
{
    IGScLayer* layer = GetLayer("ov");
    if (layer == nullptr)
        return;
    DirectorSeams& seams = GetDirectorSeams();
    if (name == "#sep" || name == "#mono") {
        // A missing seam or a failed tone sprite leaves the layer as it was.
        if (!seams.makeSepiaSprite)
            return;
        ref_ptr<IGBg> tone = LoadPicture(name == "#sep" ? "pic/sys/sep.pgx" : "pic/sys/mono.pgx");
        ref_ptr<VeskSprite> sepia = seams.makeSepiaSprite(tone.Get());
        if (sepia.IsValid()) {
            sepia->SetSize(800, 600);
            layer->SetContent(sepia.Get(), fadeMs);
        }
        return;
    }
    if (name == "#obi") {
        ref_ptr<VeskSprite> bands = MakeBandSprite();
        layer->SetContent(bands.Get(), fadeMs);
        return;
    }
    if (!name.empty()) {
        const OverlayFields overlay = ParseOverlayText(name);
        ref_ptr<VeskSpriteBg> sprite = CreateSpriteBg();
        if (!sprite.IsValid())
            return;
        ref_ptr<IGBg> image = LoadPicture("pic/" + overlay.file);
        if (image.IsValid())
            sprite->SetBg(image.Get());
        sprite->SetPivotMode(0x22);
        sprite->SetAlpha(uint8_t(overlay.alpha));
        // Centred on (400 + x, 300 + y): the pivot steers only transforms,
        // so the half size is taken off the position.
        int32_t w = 0, h = 0;
        sprite->GetSize(&w, &h);
        sprite->SetPosition(400 + overlay.x - w / 2, 300 + overlay.y - h / 2, 0);
        layer->SetContent(sprite.Get(), fadeMs);
        return;
    }
    if (zoom == 0)
        layer->SetContent(nullptr, fadeMs);
}

// Brings the layers in line with page, compared against previous, and returns what changed: bit 1
// the cg, 2 the bg, 4 the stands, 0x10 the overlay name. With a null previous the cg and bg
// comparisons report a change, and the old zoom mode is taken as -1, so every zoom mode differs
// from it.
int32_t VeskScDirector::SetupPlanes(IGCDBNode* page, IGCDBNode* previous, int32_t fade)
{
    if (page == nullptr)
        return 0;
    IGCDBNode* planes = page->GetOrCreateNode("plane");
    IGCDBNode* old = previous != nullptr ? previous->GetOrCreateNode("plane") : nullptr;
    const int32_t zoom = GetOrCreateInt(page, "plane/zoom/mode");
    const int32_t oldZoom = previous != nullptr ? GetOrCreateInt(previous, "plane/zoom/mode") : -1;
    int32_t mask = 0;
    // In the zoom mode the page's overlay name is overwritten with "#obi", as is the previous
    // page's, so the overlay comparison below reports no change while the zoom mode is kept.
    if (zoom != 0)
        SetTreeString(page, "plane/overlap/name", "#obi");
    if (previous != nullptr && oldZoom != 0)
        SetTreeString(previous, "plane/overlap/name", "#obi");

    const int32_t cg = GetOrCreateInt(planes, "cg/no");
    const int32_t oldCg = old != nullptr ? GetOrCreateInt(old, "cg/no") : 0;
    const std::string postfix = GetOrCreateText(planes, "cg/view_postfix");
    // The cg counts as changed when its number differs, or, for the same nonzero number, when its
    // plane info or view postfix differs. Two pages that both have no cg compare as unchanged. old
    // is non-null whenever previous is.
    bool cgChanged = previous == nullptr || cg != oldCg;
    if (!cgChanged && cg != 0)
        cgChanged = !(ReadPlaneInfo(planes->GetNode("cg/plane_info")) == ReadPlaneInfo(old->GetNode("cg/plane_info"))) ||
                    postfix != GetOrCreateText(old, "cg/view_postfix");
    // A new cg is loaded with its seen mark, placed with its table default zoom and faded in over
    // fade. Bit 1 is set even when the change is to no cg.
    if (cgChanged && cg != 0) {
        ref_ptr<VeskSprite> sprite = LoadCgSprite(cg, true, postfix.empty() ? nullptr : postfix.c_str());
        PlacePicture(sprite.Get(), ReadPlaneInfo(planes->GetNode("cg/plane_info")), ReadDefZoom("cg", cg), true);
        if (IGScLayer* layer = GetLayer("cg"))
            layer->SetContent(sprite.Get(), fade);
    }
    if (cgChanged)
        mask = 1;

    // While a cg is shown, the bg layer is cleared, all stands are hidden, and the used set is
    // cleared before MarkLeaving.
    if (cg != 0) {
        if (IGScLayer* layer = GetLayer("bg"))
            layer->SetContent(nullptr, fade);
        if (m_standMng.IsValid()) {
            m_standMng->HideStands(true);
            m_standMng->ClearUsed();
        }
    } else {
        if (IGScLayer* layer = GetLayer("cg"))
            layer->SetContent(nullptr, fade);
        const int32_t bg = GetOrCreateInt(planes, "bg/no");
        // Coming back from a cg always counts as a bg change; otherwise the bg changes with its
        // number, or with its plane info when the number is nonzero. A change of zoom mode also
        // reloads the bg, because LoadBgSprite takes the mode as its blur.
        bool bgChanged = previous == nullptr || oldCg != 0;
        if (!bgChanged) {
            const int32_t oldBg = GetOrCreateInt(old, "bg/no");
            bgChanged = bg != oldBg ||
                        (bg != 0 && !(ReadPlaneInfo(planes->GetNode("bg/plane_info")) == ReadPlaneInfo(old->GetNode("bg/plane_info"))));
        }
        if (bgChanged || zoom != oldZoom) {
            IGScLayer* layer = GetLayer("bg");
            if (bg != 0) {
                ref_ptr<VeskSprite> sprite = LoadBgSprite(bg, zoom);
                PlacePicture(sprite.Get(), ReadPlaneInfo(planes->GetNode("bg/plane_info")), ReadDefZoom("bg", bg), false);
                if (layer != nullptr)
                    layer->SetContent(sprite.Get(), fade);
            } else if (layer != nullptr) {
                layer->SetContent(nullptr, fade);
            }
            mask |= 2;
        }
        if (m_standMng.IsValid()) {
            m_standMng->HideStands(false);
            m_standMng->ClearUsed();
            for (int32_t i = 0; i < 10; ++i) {
                const std::string slot = Format("stand/%d", i);
                IGCDBNode* s = planes->GetNode(slot.c_str());
                IGCDBNode* o = old != nullptr ? old->GetNode(slot.c_str()) : nullptr;
                if (s == nullptr && o == nullptr)
                    continue;
                std::string name, cloth;
                int32_t face = 0;
                // In the zoom mode only slot 0 keeps its stand; every other slot is read as empty
                // and compared against the previous entry as such.
                if (s != nullptr && (zoom == 0 || i == 0)) {
                    name = GetOrCreateText(s, "name");
                    cloth = GetOrCreateText(s, "cloth");
                    face = GetOrCreateInt(s, "face");
                }
                // A slot changes when it appears or disappears, when name, cloth or face differ,
                // or, for a named stand, when its plane info differs.
                bool changed = (s != nullptr) != (o != nullptr);
                if (s != nullptr && o != nullptr) {
                    if (name != GetOrCreateText(o, "name") || cloth != GetOrCreateText(o, "cloth") ||
                        face != GetOrCreateInt(o, "face"))
                        changed = true;
                    else if (!name.empty() &&
                             !(ReadPlaneInfo(s->GetNode("plane_info")) == ReadPlaneInfo(o->GetNode("plane_info"))))
                        changed = true;
                }
                // A changed or re-zoomed slot reloads its stand, in the large form in the zoom
                // mode; an emptied slot only sets bit 4 and passes no sprite to SetStand.
                if (changed || zoom != oldZoom) {
                    if (!name.empty()) {
                        ref_ptr<VeskSprite> stand = LoadStand(name.c_str(), cloth.c_str(), face, zoom != 0, 0);
                        m_standMng->SetStand(stand.Get(), i, fade, s);
                    }
                    mask |= 4;
                }
                // Every named stand on the page is marked used, changed or not.
                if (!name.empty())
                    m_standMng->MarkUsed(name.c_str());
            }
        }
    }
    // Runs on both the cg and the bg path, after all the used marks are set.
    if (m_standMng.IsValid())
        m_standMng->MarkLeaving();

    // The overlay is reapplied on every call; only bit 0x10 depends on the name having changed.
    const std::string overlay = GetOrCreateText(planes, "overlap/name");
    const std::string oldOverlay = old != nullptr ? GetOrCreateText(old, "overlap/name") : std::string();
    if (overlay != oldOverlay)
        mask |= 0x10;
    SetOverlay(page, overlay, zoom, fade);
    return mask;
}

// Predicts the mask SetupPlanes would return, without loading or placing anything, and adds bit 8
// when the text window must change visibility. Stands are compared through the stand manager's
// CompareStand rather than field by field.
int32_t VeskScDirector::HasPlaneChange(IGCDBNode* page, IGCDBNode* previous)
{
    if (page == nullptr)
        return 0;
    int32_t mask = 0;
    IGCDBNode* game = m_player.IsValid() ? m_player->GetGameNode() : nullptr;
    // The window bit is skipped while /system/history/active is 1. hide equal to visible means the
    // window must flip: a visible window on a page that hides it, or the reverse.
    if (GetOrCreateInt(game, "/system/history/active") != 1 && m_textWindow.IsValid()) {
        const bool hide = GetOrCreateInt(page, "page_setting/window/hide") != 0;
        const bool visible = m_textWindow->IsVisible();
        if (hide == visible)
            mask |= 8;
    }
    IGCDBNode* planes = page->GetOrCreateNode("plane");
    IGCDBNode* old = previous != nullptr ? previous->GetOrCreateNode("plane") : nullptr;
    const int32_t zoom = GetOrCreateInt(page, "plane/zoom/mode");
    const int32_t oldZoom = previous != nullptr ? GetOrCreateInt(previous, "plane/zoom/mode") : -1;
    const int32_t cg = GetOrCreateInt(planes, "cg/no");
    const int32_t oldCg = old != nullptr ? GetOrCreateInt(old, "cg/no") : 0;
    bool cgChanged = previous == nullptr || cg != oldCg;
    if (!cgChanged && cg != 0)
        cgChanged = !(ReadPlaneInfo(planes->GetNode("cg/plane_info")) == ReadPlaneInfo(old->GetNode("cg/plane_info"))) ||
                    GetOrCreateText(planes, "cg/view_postfix") != GetOrCreateText(old, "cg/view_postfix");
    if (cgChanged)
        mask |= 1;
    if (cg == 0) {
        const int32_t bg = GetOrCreateInt(planes, "bg/no");
        bool bgChanged = previous == nullptr || oldCg != 0;
        if (!bgChanged) {
            bgChanged = bg != GetOrCreateInt(old, "bg/no") ||
                        (bg != 0 && !(ReadPlaneInfo(planes->GetNode("bg/plane_info")) == ReadPlaneInfo(old->GetNode("bg/plane_info"))));
        }
        if (bgChanged || zoom != oldZoom)
            mask |= 2;
        if (m_standMng.IsValid()) {
            m_standMng->ResetCompare();
            for (int32_t i = 0; i < 10; ++i)
                m_standMng->CompareStand(i, planes->GetNode(Format("stand/%d", i).c_str()));
            if (m_standMng->IsChanged())
                mask |= 4;
        }
        // A change of zoom mode alone sets the stand bit, since SetupPlanes reloads every occupied
        // slot then.
        if (zoom != oldZoom)
            mask |= 4;
    }
    // Unlike SetupPlanes, this compares the names as stored, without first writing "#obi" for the
    // zoom mode.
    const std::string oldOverlay = old != nullptr ? GetOrCreateText(old, "overlap/name") : std::string();
    if (GetOrCreateText(planes, "overlap/name") != oldOverlay)
        mask |= 0x10;
    return mask;
}

// Animates the letterbox bands when the zoom mode differs from the previous page's (-1 with no
// previous page); otherwise it returns at once. total comes from "plane/zoom/time" and is measured
// against the VeskTimeCounter.
HRESULT VeskScDirector::ApplyPlaneLayout(IGCDBNode* page, IGCDBNode* previous)
{
    if (page == nullptr)
        return S_OK;
    const int32_t z = GetOrCreateInt(page, "plane/zoom/mode");
    const int32_t oz = previous != nullptr ? GetOrCreateInt(previous, "plane/zoom/mode") : -1;
    int32_t total = GetOrCreateInt(page, "plane/zoom/time");
    if (z == oz)
        return S_OK;
    // During the animation the text window is raised under the display root at 10002, above the
    // two sliding boxes at 10001; both boxes start at y = 600, below the 800x600 screen.
    VeskRootJob* root = DisplayRootJob();
    if (root != nullptr && m_textWindow.IsValid())
        root->AddChild(m_textWindow.Get(), 10002);
    ref_ptr<VeskSpriteBox> top = CreateSpriteBox();
    ref_ptr<VeskSpriteBox> bottom = CreateSpriteBox();
    for (VeskSpriteBox* box : {top.Get(), bottom.Get()}) {
        box->SetSize(800, 75);
        box->SetColor(0xFF000000u);
        box->SetPosition(0, 600, 0);
        if (root != nullptr)
            root->AddChild(box, 10001);
    }
    // Entering the zoom mode puts the finished band picture under the root at 82 from the start.
    // Leaving it clears the "ov" layer and the page's stored overlay name at once, so only the
    // boxes show the bands going.
    ref_ptr<VeskSprite> bands;
    if (z != 0) {
        bands = MakeBandSprite();
        if (root != nullptr && bands.IsValid())
            root->AddChild(bands.Get(), 82);
    } else {
        if (IGScLayer* layer = GetLayer("ov"))
            layer->SetContent(nullptr, 0);
        SetTreeString(page, "/plane/overlap/name", "");
    }
    // No time or a negative one would divide by zero or run backwards.
    if (total <= 0)
        total = 1800;
    VeskTimeCounter clock;
    const float pi = 3.141592f;
    // Loops only while the screen fader reports a fade, one frame per pass; with no fader or no
    // fade the boxes never move. Entering uses sine easing: top goes from -75 to 0 and bottom from
    // 600 to 525. At t = total / 2, s = 0.7071, so top = trunc(-21.97) = -21 and bottom =
    // trunc(546.97) = 546. Leaving runs the reverse.
    for (;;) {
        IGSceneFader* fader = GetScreenFader();
        if (fader == nullptr || !fader->IsFading())
            break;
        int32_t t = clock.Get();
        t = t < 0 ? 0 : (t > total ? total : t);
        const float s = std::sin(float(t) / float(total) * pi * 0.5f);
        if (z != 0) {
            top->SetPosition(0, TruncToInt32(-75.0f * (1.0f - s)), 0);
            bottom->SetPosition(0, TruncToInt32(525.0f * s + 600.0f * (1.0f - s)), 0);
        } else {
            top->SetPosition(0, TruncToInt32(-75.0f * s), 0);
            bottom->SetPosition(0, TruncToInt32(600.0f * s + 525.0f * (1.0f - s)), 0);
        }
        PumpOneFrame();
    }
    // After the fade the fader is reset between two frames. Then the boxes are removed, the band
    // picture moves into the "ov" layer, and a cross fade runs with time 0 before the text window
    // goes back under the root sprite at 100.
    PumpOneFrame();
    if (IGSceneFader* fader = GetScreenFader())
        fader->Init();
    PumpOneFrame();
    top->Detach();
    bottom->Detach();
    if (bands.IsValid()) {
        if (IGScLayer* layer = GetLayer("ov"))
            layer->SetContent(bands.Get(), 0);
    }
    ref_ptr<IGFaderPlugin> cross = ref_ptr<IGFaderPlugin>(new SfCrossFade(4));
    RunScreenFade(cross.Get(), 0);
    if (m_textWindow.IsValid() && m_rootSprite.IsValid())
        m_rootSprite->AddChild(m_textWindow.Get(), 100);
    return S_OK;
}

// Picks and runs the page's scene transition, with the time taken from SceneFadeTime using the
// change mask and the configured screen effect. For the "zoom" type, the previous and current
// pages' cg and bg are loaded without seen marks as the from and to sources. If MakeSceneFade
// gives nothing, a cross fade is used, with 700 when the time was 0.
HRESULT VeskScDirector::SelectSceneFade(IGCDBNode* page, int32_t changeMask)
{
    const SceneFadeParams params = ReadSceneFadeParams(page);
    IGCDBNode* config = m_player.IsValid() ? m_player->GetConfigNode() : nullptr;
    const std::string effect = GetOrCreateText(config, "view/screen_effect");
    int32_t time = SceneFadeTime(params.time, changeMask, effect);
    ref_ptr<IGFaderPlugin> plugin;
    if (effect == "none") {
        // An instant cut whatever the type.
        plugin = ref_ptr<IGFaderPlugin>(new SfCrossFade(4));
        time = 0;
    } else {
        SceneFadeSources sources;
        if (params.type == "zoom" && m_player.IsValid())
            ReadZoomPlacements(
                m_player->GetPrevPageNode(), m_player->GetPageNode(),
                [this](int32_t cg) { return LoadCg(cg, false, nullptr); }, [this](int32_t bg) { return LoadBg(bg); },
                &sources.from, &sources.to);
        plugin = MakeSceneFade(params, sources);
        if (!plugin.IsValid()) {
            plugin = ref_ptr<IGFaderPlugin>(new SfCrossFade(4));
            if (time == 0)
                time = 700;
        }
    }
    // A nonwait fade is only started through StartScreenFade, and the "shadeoff" type gets three
    // frames pumped after it; otherwise the fade goes through RunScreenFade.
    if (params.nonwait) {
        StartScreenFade(plugin.Get(), time);
        if (effect != "none" && params.type == "shadeoff")
            for (int i = 0; i < 3; ++i)
                PumpOneFrame();
    } else {
        RunScreenFade(plugin.Get(), time);
    }
    return S_OK;
}

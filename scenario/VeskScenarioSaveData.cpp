// Save data of the scenario player: the snapshot taken at the start of
// every page, writing it as a save file, reading save files (header, info
// block, thumbnail, body) and loading a game from one, and the load
// request. The bytes themselves are SaveDataFile's.
//
// Every file is built in memory and put in place whole; every length read
// from a file is bounded by the bytes left; a load checks every saved
// position before it changes anything. A refused save or load names its
// fault in the system log.
#include "scenario/VeskScenario.h"

#include "scenario/ScenarioTree.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/IGBg.h"
#include "graphics/IGBgLoader.h"
#include "graphics/IGDrawTarget.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskResult.h"
#include "kernel/VeskRootJob.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "scenario/SaveDataFile.h"
#include "scenario/SaveFileOpen.h"
#include "scenario/SaveFolderGuard.h"
#include "scenario/ScenarioImageHooks.h"
#include "scenario/ScriptMarks.h"
#include "secure/IGSecureMng.h"
#include "sprite/ZoomImage.h"
#include "storage/IGCDBNode.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskFileStream.h"
#include "storage/VeskMemStream.h"

namespace {
using SaveDataLayout::kInfoSizeOffset;
using SaveDataLayout::kThumbHeightOffset;
using SaveDataLayout::kThumbWidthOffset;
}  // namespace

ScenarioImageHooks DefaultScenarioImageHooks()
{
    ScenarioImageHooks hooks;
    hooks.saveJpeg = [](IGBg* picture, const char* options, std::vector<uint8_t>* jpeg) {
        ref_ptr<IGBgSaver> saver;
        if (!picture || FAILED(CreateInstance(CLSID_VeskJPEGSaver, &saver)) || !saver.IsValid())
            return false;
        saver->SetOptions(options ? options : "");
        ref_ptr<VeskMemStream> out(new VeskMemStream());
        if (saver->Save(out.Get(), picture) != 1)
            return false;
        jpeg->resize(out->GetSize());
        out->Seek(0);
        return jpeg->empty() || out->Read(jpeg->data(), static_cast<uint32_t>(jpeg->size())) == jpeg->size();
    };
    hooks.loadJpeg = [](const uint8_t* data, uint32_t size, int32_t width, int32_t height) -> ref_ptr<IGBg> {
        ref_ptr<IGBgLoader> loader;
        if (!data || size == 0 || FAILED(CreateInstance(CLSID_VeskJPEGLoader, &loader)) || !loader.IsValid())
            return {};
        ref_ptr<VeskMemStream> in(new VeskMemStream(const_cast<uint8_t*>(data), size));
        if (FAILED(loader->CanLoad(in.Get())))
            return {};
        // The JPEG's own size must be the one the caller expects before the
        // picture is made: a small file may claim a huge picture.
        ImageInfo info{};
        if (FAILED(loader->GetInfo(in.Get(), &info)) || info.width != width || info.height != height)
            return {};
        ref_ptr<IGBg> picture;
        if (FAILED(loader->Load(in.Get(), picture.ReleaseAndGetAddressOf(), 0)) || !picture.IsValid())
            return {};
        int32_t w = 0, h = 0;
        picture->GetSize(&w, &h);
        if (w != width || h != height)
            return {};
        return picture;
    };
    hooks.shrinkImage = [](IGBg* source, int32_t cx, int32_t cy) -> ref_ptr<IGBg> {
        const SIZE size{cx, cy};
        ref_ptr<IGBg> reduced;
        if (FAILED(ShrinkImage(source, &size, reduced.ReleaseAndGetAddressOf())) || !reduced.IsValid())
            return {};
        return reduced;
    };
    return hooks;
}

ScenarioImageHooks& GetScenarioImageHooks()
{
    static ScenarioImageHooks hooks = DefaultScenarioImageHooks();
    return hooks;
}

namespace {

ref_ptr<IGCDBNode> NewTree() { return ref_ptr<IGCDBNode>(new VeskCDBNode()); }

ref_ptr<IGSecureMng> SecureRegistry()
{
    ref_ptr<IGSecureMng> registry;
    CreateInstance(CLSID_VeskSecureMng, &registry);
    return registry;
}

std::vector<uint8_t> StreamBytes(IGStream* stream)
{
    std::vector<uint8_t> bytes(stream->GetSize());
    stream->Seek(0);
    if (!bytes.empty())
        stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

void LogRefusal(const char* what, const char* why)
{
    WriteLog(SystemLog, "%s: %s", what, why);
}

// The info block's tree; null when its bytes hold none.
ref_ptr<IGCDBNode> InfoTree(std::vector<uint8_t>& bytes)
{
    ref_ptr<VeskMemStream> source(new VeskMemStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ref_ptr<IGCDBNode> info = NewTree();
    if (info->Load(source.Get()) == 0)
        return {};
    return info;
}

} // namespace

IGBg* ScenarioFramePicture()
{
    IGInterfaceMng* mng = GetInterfaceMng();
    if (!mng)
        return nullptr;
    ref_ptr<IUnknown> published;
    if (FAILED(mng->GetInstance(INSTID_RootJob, published.ReleaseAndGetAddressOf())) || !published.IsValid())
        return nullptr;
    auto* root = dynamic_cast<VeskRootJob*>(published.Get());
    IGDrawTarget* target = root ? root->GetCurrentDrawTarget() : nullptr;
    return target ? target->GetImage() : nullptr;
}

// ---- The snapshot ------------------------------------------------------------

HRESULT VeskScenario::CaptureSaveState()
{
    if (!m_captureEnabled)
        return S_OK;
    SaveSnapshot& s = m_snapshot;
    s.page = NewTree();
    if (m_page.IsValid())
        s.page->CopyFrom(m_page.Get());

    const uint32_t elapsed = (GetTickCount() - m_playTimeOrigin + 500u) / 1000u;
    const int64_t seconds = static_cast<int64_t>(elapsed) + m_playTimeBase;
    if (!m_game.IsValid())
        m_game = NewTree();
    m_game->GetOrCreateLong("game/playtime")->Set(static_cast<int32_t>(static_cast<uint32_t>(seconds)));
    s.game = ref_ptr<VeskMemStream>(new VeskMemStream());
    m_game->Save(s.game.Get());

    // Between two pages the call stack changes at its top: the entries
    // below are compared and kept as they are, so that a page deep in
    // nested calls captures them without making anything anew.
    size_t depth = 0;
    for (const ExecFrame& frame : m_callStack) {
        if (depth == s.sequence.size())
            s.sequence.emplace_back();
        SavedCallPosition& saved = s.sequence[depth++];
        saved.line = frame.line;
        if (saved.label != frame.label.fullName)
            saved.label = frame.label.fullName;
    }
    s.sequence.resize(depth);

    s.history.clear();
    for (const ref_ptr<IGCDBNode>& record : m_history) {
        if (s.historyLimit > 0 && s.history.size() >= static_cast<size_t>(s.historyLimit))
            break;
        s.history.push_back(record);
    }
    s.screenPending = 1;
    return S_OK;
}

void VeskScenario::CaptureScreen()
{
    IGBg* frame = ScenarioFramePicture();
    if (!frame || !m_root.IsValid() || TreeInt(m_root.Get(), "savedata/thumbnail") == 0)
        return;
    if (m_snapshot.screen.IsValid()) {
        m_snapshot.screen->Blt(frame, 0, 0, 255, nullptr, nullptr, nullptr, BltNormal);
        return;
    }
    ref_ptr<IGBg> copy;
    if (FAILED(CreateInstance(CLSID_VeskBg, &copy)) || !copy.IsValid())
        return;
    copy->CopyFrom(frame);
    m_snapshot.screen = copy;
}

HRESULT VeskScenario::CaptureThumbnail()
{
    CaptureScreen();
    m_snapshot.screenPending = 0;
    return S_OK;
}

// ---- Writing -------------------------------------------------------------------

HRESULT VeskScenario::WriteSaveData(IGStream* stream, const char* text)
{
    const SaveSnapshot& s = m_snapshot;
    if (!stream) {
        LogRefusal("save", "no stream to write to");
        return VESK_E_FAIL;
    }
    if (!s.page.IsValid()) {
        LogRefusal("save", "no page captured yet");
        return VESK_E_FAIL;
    }

    ref_ptr<IGCDBNode> tree = NewTree();
    tree->GetOrCreateNode("page")->CopyFrom(s.page.Get());
    IGCDBNode* local = tree->GetOrCreateNode("local");
    if (s.game.IsValid()) {
        s.game->Seek(0);
        local->Load(s.game.Get());
    }
    const size_t n = s.history.size();
    for (size_t j = 0; j < n; ++j) {
        const std::string path = "history/" + std::to_string(n - 1 - j);
        tree->GetOrCreateNode(path.c_str())->CopyFrom(s.history[j].Get());
    }
    IGCDBNode* sequence = tree->GetOrCreateNode("sequence");
    for (size_t i = 0; i < s.sequence.size(); ++i) {
        IGCDBNode* entry = sequence->GetOrCreateNode(std::to_string(i).c_str());
        entry->GetOrCreateLong("lineno")->Set(s.sequence[i].line);
        entry->GetOrCreateString("label")->Set(s.sequence[i].label.c_str());
    }
    const std::vector<uint8_t> plain = SaveTreeBytes(tree.Get());

    SaveDataHeader header;
    InitSaveHeader(&header, TreeString(m_root.Get(), "app/name").c_str(), text);

    ref_ptr<IGCDBNode> info = NewTree();
    if (ref_ptr<IGScDirector> director = m_director; director.IsValid())
        director->FillSaveData(info.Get());
    else if (m_gameHeld && m_heldInfo.IsValid())
        info->CopyFrom(m_heldInfo.Get());
    const std::vector<uint8_t> infoBytes = SaveTreeBytes(info.Get());
    SetSaveHeaderWord(&header, kInfoSizeOffset, static_cast<uint32_t>(infoBytes.size()));

    // The thumbnail: the captured screen, reduced to the configured size. A
    // capture without a size or a negative size key gives none.
    std::vector<uint8_t> jpeg;
    if (IGBg* screen = s.screen.Get()) {
        int32_t w = 0, h = 0;
        screen->GetSize(&w, &h);
        int32_t cx = TreeInt(m_root.Get(), "savedata/thumbnail_size_cx");
        int32_t cy = TreeInt(m_root.Get(), "savedata/thumbnail_size_cy");
        if (w > 0 && h > 0 && cx >= 0 && cy >= 0) {
            if (cx == 0)
                cx = w;
            if (cy == 0)
                cy = static_cast<int32_t>(static_cast<int64_t>(h) * cx / w);
        }
        if (w > 0 && h > 0 && cx > 0 && cy > 0) {
            // The size is recorded even when no JPEG comes of it; the
            // length word 0 then says there is no picture.
            SetSaveHeaderWord(&header, kThumbWidthOffset, static_cast<uint32_t>(cx));
            SetSaveHeaderWord(&header, kThumbHeightOffset, static_cast<uint32_t>(cy));
            const ScenarioImageHooks& hooks = GetScenarioImageHooks();
            ref_ptr<IGBg> picture;
            if (cx == w && cy == h)
                picture = s.screen;
            else if (hooks.shrinkImage)
                picture = hooks.shrinkImage(screen, cx, cy);
            char options[64];
            std::snprintf(options, sizeof(options), "<jpeg quality=%d baseline=enable method=fast>",
                          s.thumbnailQuality);
            if (!picture.IsValid() || !hooks.saveJpeg || !hooks.saveJpeg(picture.Get(), options, &jpeg))
                jpeg.clear();
        }
    }

    std::vector<uint8_t> body;
    if (FAILED(EncodeSaveBody(plain, SecureRegistry().Get(), &header, &body))) {
        LogRefusal("save", "the body could not be compressed and scrambled");
        return VESK_E_FAIL;
    }
    if (FAILED(WriteSaveParts(stream, header, infoBytes, jpeg, body))) {
        LogRefusal("save", SaveDataFaultText(SaveDataFault::WriteFailed));
        return VESK_E_FAIL;
    }
    return S_OK;
}

HRESULT VeskScenario::WriteSaveFile(const char* path, const char* text)
{
    ref_ptr<VeskMemStream> file(new VeskMemStream());
    if (FAILED(WriteSaveData(file.Get(), text)))
        return VESK_E_FAIL;
    if (!path || !*path) {
        LogRefusal("save", "there is no save folder to write into");
        return VESK_E_FAIL;
    }
    // The folder is made again (with the folders above it) before every
    // write: it may have gone since it was chosen.
    if (!FileMakeFolderOf(path)) {
        LogRefusal(path, ("its folder cannot be made: " + FileLastFault()).c_str());
        return VESK_E_FAIL;
    }
    if (!KeepSaveFolderLockForWrite())
        return VESK_E_FAIL;
    const std::vector<uint8_t> bytes = StreamBytes(file.Get());
    if (!FileReplace(path, bytes.data(), bytes.size())) {
        LogRefusal(path, ("the file could not be written: " + FileLastFault()).c_str());
        return VESK_E_FAIL;
    }
    return S_OK;
}

// ---- Reading -------------------------------------------------------------------

HRESULT VeskScenario::ReadSaveHeader(IGStream* stream, SaveDataHeader* header)
{
    SaveDataFault fault = SaveDataFault::None;
    const std::string app = TreeString(m_root.Get(), "app/name");
    if (SUCCEEDED(ReadSaveHeaderFrom(stream, header, app.c_str(), &fault)))
        return S_OK;
    return VESK_E_FAIL;
}

ref_ptr<IGCDBNode> VeskScenario::ReadSaveInfoBlock(IGStream* stream, const SaveDataHeader* header, bool skip)
{
    if (!stream || !header)
        return {};
    if (skip) {
        ReadSaveInfoBytes(stream, *header, nullptr);
        return {};
    }
    if (static_cast<int32_t>(SaveHeaderWord(*header, kInfoSizeOffset)) <= 0)
        return {};
    std::vector<uint8_t> bytes;
    if (FAILED(ReadSaveInfoBytes(stream, *header, &bytes)))
        return {};
    return InfoTree(bytes);
}

ref_ptr<IGBg> VeskScenario::ReadSaveThumbnail(IGStream* stream, const SaveDataHeader* header, bool skip)
{
    if (!stream || !header)
        return {};
    if (skip) {
        ReadSaveThumbnailBytes(stream, nullptr);
        return {};
    }
    if (static_cast<int32_t>(SaveHeaderWord(*header, kInfoSizeOffset)) <= 0 ||
        SaveHeaderWord(*header, kThumbWidthOffset) == 0 || SaveHeaderWord(*header, kThumbHeightOffset) == 0)
        return {};
    std::vector<uint8_t> jpeg;
    if (FAILED(ReadSaveThumbnailBytes(stream, &jpeg)) || jpeg.empty())
        return {};
    const ScenarioImageHooks& hooks = GetScenarioImageHooks();
    if (!hooks.loadJpeg)
        return {};
    // The header says the thumbnail's size; a JPEG claiming another one is
    // refused before it is decoded (ten saves claiming huge thumbnails
    // would otherwise take gigabytes on the load screen).
    const uint32_t width = SaveHeaderWord(*header, kThumbWidthOffset);
    const uint32_t height = SaveHeaderWord(*header, kThumbHeightOffset);
    if (width > INT32_MAX || height > INT32_MAX)
        return {};
    return hooks.loadJpeg(jpeg.data(), static_cast<uint32_t>(jpeg.size()), int32_t(width), int32_t(height));
}

ref_ptr<IGCDBNode> VeskScenario::LoadSaveData(IGStream* stream, const SaveDataHeader* header)
{
    if (!stream || !header)
        return {};
    // The body is read as a load keeps it: a call stack deeper than a run
    // can make is refused, and history records past the history limit are
    // left in the file, before a tree is made of them.
    SaveBodyLimits limits;
    limits.maxCallDepth = static_cast<uint32_t>(kMaxCallDepth);
    limits.keepHistory = static_cast<uint32_t>(m_historyLimit);
    ref_ptr<IGCDBNode> tree;
    SaveDataFault fault = SaveDataFault::None;
    if (FAILED(ReadSaveBodyWithin(stream, *header, SecureRegistry().Get(), limits, &tree, &fault))) {
        LogRefusal("load", SaveDataFaultText(fault));
        return {};
    }
    return tree;
}

namespace {

// Moves past the info block and the thumbnail; false when either runs past
// the end of the file.
bool SkipToBody(IGStream* stream, const SaveDataHeader& header)
{
    return SUCCEEDED(ReadSaveInfoBytes(stream, header, nullptr)) && SUCCEEDED(ReadSaveThumbnailBytes(stream, nullptr));
}

} // namespace

HRESULT VeskScenario::ReadSaveInfo(IGStream* stream, SaveDataHeader* header, IGBg** thumbnail, IGCDBNode** info)
{
    SaveDataHeader local;
    SaveDataHeader* h = header ? header : &local;
    if (!stream || FAILED(ReadSaveHeader(stream, h)))
        return VESK_E_FAIL;
    ref_ptr<IGCDBNode> infoTree = ReadSaveInfoBlock(stream, h, false);
    if (thumbnail) {
        ref_ptr<IGBg> picture = ReadSaveThumbnail(stream, h, false);
        if (picture.IsValid())
            picture.CopyTo(thumbnail);
    }
    if (info && infoTree.IsValid())
        infoTree.CopyTo(info);
    return S_OK;
}

HRESULT VeskScenario::ReadSaveInfoFile(const char* path, SaveDataHeader* header, IGBg** thumbnail, IGCDBNode** info)
{
    ref_ptr<VeskFileStream> file = OpenSaveFileForReading(path ? path : "");
    if (!file.IsValid())
        return VESK_E_FAIL;
    return ReadSaveInfo(file.Get(), header, thumbnail, info);
}

HRESULT VeskScenario::ReadSaveData(IGStream* stream, SaveDataHeader* header, IGCDBNode** body)
{
    SaveDataHeader local;
    SaveDataHeader* h = header ? header : &local;
    if (!stream || FAILED(ReadSaveHeader(stream, h)))
        return VESK_E_FAIL;
    if (!SkipToBody(stream, *h)) {
        LogRefusal("load", "the info block or the thumbnail runs past the end");
        return VESK_E_FAIL;
    }
    ref_ptr<IGCDBNode> tree = LoadSaveData(stream, h);
    if (!tree.IsValid())
        return VESK_E_FAIL;
    if (body)
        tree.CopyTo(body);
    return S_OK;
}

HRESULT VeskScenario::ReadSaveDataFile(const char* path, SaveDataHeader* header, IGCDBNode** body)
{
    ref_ptr<VeskFileStream> file = OpenSaveFileForReading(path ? path : "");
    if (!file.IsValid())
        return VESK_E_FAIL;
    return ReadSaveData(file.Get(), header, body);
}

// ---- Loading -------------------------------------------------------------------

namespace {

// Whether a saved position can be entered: the label is known and its file
// has a row from the label's row on whose line cell carries the line.
bool CanEnter(const std::map<std::string, LabelInfo>& labels,
              const std::map<int32_t, std::shared_ptr<ScriptFile>>& files, const std::string& label, int32_t line)
{
    auto found = labels.find(label);
    if (found == labels.end())
        return false;
    auto file = files.find(found->second.fileNumber);
    if (file == files.end() || !file->second || !file->second->table.IsValid())
        return false;
    const ScriptFile& script = *file->second;
    const int32_t column = script.columns.line;
    if (column < 0)
        return false;
    const int32_t rows = script.table->GetRowCount();
    // The same walk as GoLabelLine: numbers are read whatever type the
    // cell was parsed as.
    for (int32_t row = found->second.row < 0 ? 0 : found->second.row; row < rows; ++row) {
        if (script.table->GetCell(column, row) == ScriptMark::kDown)
            continue;
        if (script.table->GetCellInt(column, row) == line)
            return true;
    }
    return false;
}

} // namespace

HRESULT VeskScenario::LoadGame(IGStream* stream)
{
    SaveDataHeader header;
    SaveDataFault fault = SaveDataFault::ShortHeader;
    if (!stream ||
        FAILED(ReadSaveHeaderFrom(stream, &header, TreeString(m_root.Get(), "app/name").c_str(), &fault))) {
        LogRefusal("load", SaveDataFaultText(fault));
        return VESK_E_FAIL;
    }
    // The info block is kept: it says what the loaded game is until its
    // run says it again.
    std::vector<uint8_t> infoBytes;
    if (FAILED(ReadSaveInfoBytes(stream, header, &infoBytes)) || FAILED(ReadSaveThumbnailBytes(stream, nullptr))) {
        LogRefusal("load", "the info block or the thumbnail runs past the end");
        return VESK_E_FAIL;
    }
    ref_ptr<IGCDBNode> saved = LoadSaveData(stream, &header);
    if (!saved.IsValid())
        return VESK_E_FAIL;

    // Every saved position is checked before anything changes, so that a
    // save whose labels are gone, or that holds none, leaves the player as
    // it was. A call stack
    // deeper than any run can build is refused before that check, which
    // walks the script for every entry.
    struct Position {
        std::string label;
        int32_t line;
    };
    std::vector<Position> positions;
    for (size_t i = 0;; ++i) {
        IGCDBNode* entry = saved->GetNode(("sequence/" + std::to_string(i)).c_str());
        if (!entry)
            break;
        if (i >= kMaxCallDepth) {
            LogRefusal("load", "the saved call stack is deeper than a run can make it");
            return VESK_E_FAIL;
        }
        positions.push_back(Position{TreeString(entry, "label"), TreeInt(entry, "lineno")});
    }
    // Every capture is taken inside a run, so a save holds at least the
    // position it was made at; without one the loaded game would end at
    // once and drop the player to the title without a word.
    if (positions.empty()) {
        LogRefusal("load", "the saved call stack is empty");
        return VESK_E_FAIL;
    }
    for (const Position& p : positions) {
        if (!CanEnter(m_labels, m_files, p.label, p.line)) {
            WriteLog(SystemLog, "load: the saved position %s line %d cannot be entered", p.label.c_str(), p.line);
            return VESK_E_FAIL;
        }
    }

    Start(nullptr);
    ResetPageState();
    m_page->CopyFrom(saved->GetOrCreateNode("page"));
    if (!m_game.IsValid())
        m_game = NewTree();
    m_game->CopyFrom(saved->GetOrCreateNode("local"));
    m_game->GetOrCreateLong("/autosave/lastload_lineno")->Set(TreeInt(m_page.Get(), "/exec_ptr/lineno"));

    m_callStack.clear();
    for (const Position& p : positions) {
        m_callStack.emplace_back();
        if (FAILED(GoLabelLine(p.label.c_str(), p.line)))
            return VESK_E_FAIL;
    }

    ClearHistory();
    for (int k = 0;; ++k) {
        IGCDBNode* record = saved->GetNode(("history/" + std::to_string(k)).c_str());
        if (!record)
            break;
        AddHistory(record, true);
    }
    m_playTimeBase = TreeInt(m_game.Get(), "game/playtime");
    m_pageFromSave = 1;
    // The loaded game is the one in play from now, before its run takes
    // its first page: a quit or the session's end meanwhile keeps it (not
    // the game it replaced), as a page would have taken it.
    CaptureSaveState();
    HoldGame(static_cast<int32_t>(SaveHeaderWord(header, kInfoSizeOffset)) > 0 ? InfoTree(infoBytes)
                                                                                : ref_ptr<IGCDBNode>());
    return S_OK;
}

// ---- The load request ------------------------------------------------------------

bool VeskScenario::HasLoadRequest() { return m_loadRequest.IsValid(); }

HRESULT VeskScenario::SetLoadRequest(IGStream* stream)
{
    m_loadRequest.Release();
    if (stream)
        m_loadRequest = ref_ptr<IGStream>(stream);
    return S_OK;
}

HRESULT VeskScenario::GetLoadRequest(IGStream** out)
{
    if (!out || !m_loadRequest.IsValid())
        return VESK_E_FAIL;
    return m_loadRequest.CopyTo(out);
}

HRESULT VeskScenario::ClearLoadRequest()
{
    m_loadRequest.Release();
    return S_OK;
}

// VeskStreamMng: path walk through folders, archives and aliases.
#include "storage/VeskStreamMng.h"

#include <cstdlib>
#include <vector>

#include "kernel/IGApp.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskApp.h"
#include "kernel/VeskClassGuids.h"
#include "platform/Files.h"
#include "storage/ArchiveFormat.h"
#include "storage/IGCDBNode.h"
#include "storage/StreamPath.h"
#include "storage/VeskFileStream.h"
#include "storage/VeskUserFolder.h"

namespace {

// A full path (one leading separator; "//" server paths never) that lies
// inside the game's folder (the current folder) or one of the per-user
// folders of the running application, compared on disk after "." and ".."
// and symbolic links are settled.
bool IsInsideOwnFolders(const std::string& normalised) {
  if (normalised.empty() || normalised[0] != '/' || (normalised.size() > 1 && normalised[1] == '/'))
    return false;
  std::vector<std::string> folders{"."};
  auto* app = dynamic_cast<VeskApp*>(GetCurrentApp());
  if (VeskSpecialFolder* special = app != nullptr ? app->GetSpecialFolder() : nullptr) {
    std::vector<std::string> own = special->GetOwnFolders();
    folders.insert(folders.end(), own.begin(), own.end());
  }
  for (const std::string& folder : folders) {
    if (FileIsInsideFolder(normalised.c_str(), folder.c_str())) return true;
  }
  return false;
}

VeskStreamMng::OpenObserver g_openObserver = nullptr;

}  // namespace

void VeskStreamMng::SetOpenObserverForTesting(OpenObserver observer) { g_openObserver = observer; }

VeskStreamMng::~VeskStreamMng() {
  cache_.Release();
  aliases_.clear();
}

HRESULT VeskStreamMng::Open(const char* path, IGStream** out) {
  const bool opened = (OpenPath(path, out, true) & 2) != 0;
  if (g_openObserver != nullptr) g_openObserver(path != nullptr ? path : "", opened);
  return opened ? S_OK : E_FAIL;
}

StreamResult VeskStreamMng::Find(const char* path) { return OpenPath(path, nullptr, true); }

HRESULT VeskStreamMng::SetSearchPath(const char* key, const char* folder) {
  std::string k = key ? key : "";
  NormalizeStreamPath(k);
  aliases_[k].clear();
  return AddSearchPath(key, folder);
}

HRESULT VeskStreamMng::AddSearchPath(const char* key, const char* folder) {
  std::string k = key ? key : "";
  NormalizeStreamPath(k);
  std::string f = folder ? folder : "";
  if (f.empty()) return 0;
  f += '/';
  NormalizeStreamPath(f);
  aliases_[k].push_back(f);
  return 0;
}

HRESULT VeskStreamMng::OpenArchive(const char* path, IGArchive** out) {
  if (out == nullptr) return E_FAIL;
  ref_ptr<IGStream> stream;
  if (FAILED(Open(path, stream.ReleaseAndGetAddressOf())) || !stream.IsValid()) return E_FAIL;
  ref_ptr<IGArchive> archive;
  if (FAILED(CreateInstance(CLSID_VeskArchive2, &archive)) || !archive.IsValid()) return E_FAIL;
  if (FAILED(archive->Open(stream.Get()))) return E_FAIL;
  return archive.CopyTo(out);
}

StreamResult VeskStreamMng::OpenPath(const char* path, IGStream** out, bool aliases) {
  if (!cache_.IsValid()) {
    if (FAILED(CreateInstance(CLSID_VeskIfCash, &cache_)) || !cache_.IsValid()) return STREAM_FAILED;
    cache_->Init(kCacheCapacity);
  }
  std::string rest = AfterLastBar(path ? path : "");
  NormalizeStreamPath(rest);
  // Paths come from scripts, tables and saves: they may not leave the
  // game's folder or the alias prefixes. A full path is the program's own
  // way to its per-user files: it is taken only inside its own folders.
  if (!IsConfinedStreamPath(rest) && !IsInsideOwnFolders(rest)) return STREAM_FAILED;
  return Walk(rest, out, aliases);
}

bool VeskStreamMng::GetArchive(const std::string& key, IGStream* stream, ref_ptr<IGArchive>& archive) {
  ref_ptr<IUnknown> cached;
  if (SUCCEEDED(cache_->Lookup(key.c_str(), cached.ReleaseAndGetAddressOf())) && cached.IsValid()) {
    archive = ref_ptr<IGArchive>(static_cast<const ref_ptr_base&>(cached));
    return true;
  }
  ref_ptr<IGArchive> opened;
  if (FAILED(CreateInstance(CLSID_VeskArchive2, &opened)) || !opened.IsValid()) return false;
  if (FAILED(opened->Open(stream))) return false;
  cache_->Register(key.c_str(), opened.Get(), 1, 5);
  archive = opened;
  return true;
}

StreamResult VeskStreamMng::Walk(std::string rest, IGStream** out, bool aliases) {
  std::string segment;
  if (!SplitFirstSegment(rest, segment)) return STREAM_NOT_FOUND;
  std::string real;
  bool first = true;
  for (;;) {
    bool folder = !segment.empty() && segment.back() == '/';
    if (folder) segment.pop_back();

    if (aliases && first && folder) {
      auto it = aliases_.find(segment);
      if (it != aliases_.end() && !it->second.empty()) {
        for (const std::string& prefix : it->second) {
          // The prefix was set by the program at start-up: it is trusted;
          // the rest was confined with the whole path.
          std::string next = prefix + rest;
          NormalizeStreamPath(next);
          StreamResult r = Walk(next, out, false);
          if (r & 2) return r;
        }
        return STREAM_FAILED;
      }
    }

    real += segment;
    FilePathKind kind = FileGetKind(real.c_str());
    if (kind == FilePathKind::Missing || (kind == FilePathKind::Folder && folder)) {
      real += '\\';
      first = false;
      if (!SplitFirstSegment(rest, segment)) return STREAM_NOT_FOUND;
      continue;
    }

    ref_ptr<IGStream> file(new VeskFileStream());
    if (!static_cast<VeskFileStream*>(file.Get())->Open(real.c_str(), "rb")) return STREAM_FAILED;
    if (!folder && rest.empty()) {
      if (out) file.CopyTo(out);
      return STREAM_FILE;
    }
    ref_ptr<IGArchive> archive;
    if (!GetArchive(real, file.Get(), archive)) return STREAM_FAILED;
    return WalkArchive(archive.Get(), rest, real, out);
  }
}

StreamResult VeskStreamMng::WalkArchive(IGArchive* archive, std::string rest, std::string key,
                                        IGStream** out) {
  ref_ptr<IGCDBNode> root;
  if (FAILED(archive->GetIndex(root.ReleaseAndGetAddressOf())) || !root.IsValid()) return STREAM_FAILED;
  std::string versionKey = archive2::VersionKey();
  IGCDBData* version = root->GetData(versionKey.c_str());
  if (version && version->GetType() == CDB_TYPE_STRING &&
      static_cast<int32_t>(std::atof(static_cast<IGCDBDataString*>(version)->Get()) * 100) > 209) {
    UpperCaseStreamPath(rest);
  }

  std::string entry;
  IGCDBNode* node = root.Get();
  std::string segment;
  for (;;) {
    if (!SplitFirstSegment(rest, segment)) return STREAM_IN_ARCHIVE;
    if (!segment.empty() && segment.back() == '/') segment.pop_back();
    entry += segment;
    key += segment;
    if (node->GetData(segment.c_str()) != nullptr) break;
    node = node->GetNode(segment.c_str());
    if (node == nullptr) return STREAM_FAILED;
    if (rest.empty()) return STREAM_IN_ARCHIVE;
    entry += '/';
    key += '\\';
  }

  ref_ptr<IGStream> stream;
  // A data item that is not an entry (such as the version item) opens
  // nothing: the walk never reports a stream it does not hand out.
  if (FAILED(archive->OpenEntry(entry.c_str(), stream.ReleaseAndGetAddressOf())) || !stream.IsValid()) {
    return STREAM_FAILED;
  }
  if (rest.empty()) {
    if (out) stream.CopyTo(out);
    return STREAM_ENTRY;
  }
  // The entry is itself an archive, entered the same way.
  ref_ptr<IGArchive> inner;
  if (!GetArchive(key, stream.Get(), inner)) return STREAM_FAILED;
  return WalkArchive(inner.Get(), rest, key, out);
}

// VeskStreamMng: the program's one stream manager (see IGStreamMng.h).
// Reached through the interface manager's singleton holder.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "kernel/IGIfCash.h"
#include "kernel/ref_ptr.h"
#include "storage/IGArchive.h"
#include "storage/IGStreamMng.h"

class VeskStreamMng : public VeskCounterMember<VeskStreamMng, IGStreamMng> {
public:
  static constexpr uint32_t kCacheCapacity = 20;

  VeskStreamMng() = default;
  ~VeskStreamMng() override;

  HRESULT Open(const char* path, IGStream** out) override;
  StreamResult Find(const char* path) override;
  HRESULT SetSearchPath(const char* key, const char* folder) override;
  HRESULT OpenArchive(const char* path, IGArchive** out) override;
  HRESULT Reserved() override { return 0; }
  HRESULT AddSearchPath(const char* key, const char* folder) override;
  StreamResult OpenPath(const char* path, IGStream** out, bool aliases) override;

  // Told of every path Open is asked for and whether it opened (a seam for
  // the end-to-end driver; null, the default, tells no one).
  using OpenObserver = void (*)(const char* path, bool opened);
  static void SetOpenObserverForTesting(OpenObserver observer);

private:
  // The walk of a normalised path whose confinement is settled.
  StreamResult Walk(std::string rest, IGStream** out, bool aliases);
  // Steps 5 and 6: inside an archive, with the rest of the path.
  StreamResult WalkArchive(IGArchive* archive, std::string rest, std::string key, IGStream** out);
  // The archive cached under key, or one opened on stream and cached.
  bool GetArchive(const std::string& key, IGStream* stream, ref_ptr<IGArchive>& archive);

  std::map<std::string, std::list<std::string>> aliases_;
  ref_ptr<IGIfCash1> cache_;
};

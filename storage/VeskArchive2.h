// VeskArchive2: the game-data archive reader (version 2.0 and 2.1), with its
// writing operations forwarded to VeskArchive2Creator. The stream manager
// opens every archive it meets through this class.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/ref_ptr.h"
#include "secure/IGSecureMng.h"
#include "storage/IGArchive.h"
#include "storage/IGCDBNode.h"
#include "storage/IGStream.h"
#include "storage/VeskArchive2Creator.h"
#include "storage/VeskFileStream.h"

class VeskArchive2 : public VeskCounterMember<VeskArchive2, IGArchive> {
public:
  // The largest index read (it is read whole, and unscrambled four times):
  // an archive of a hundred thousand entries has an index of a few
  // megabytes. An archive whose header claims more is refused before it
  // is read, and the system log names it.
  static constexpr uint32_t kMaxIndexBytes = uint32_t(64) << 20;

  VeskArchive2() = default;
  ~VeskArchive2() override;

  HRESULT Open(IGStream* stream) override;
  HRESULT OpenEntry(const char* path, IGStream** out) override;
  HRESULT GetIndex(IGCDBNode** out) override;
  HRESULT CreateFile(const char* path) override;
  HRESULT BeginCreate(IGStream* output) override;
  HRESULT AddData(const char* name, const void* data, uint32_t size) override;
  HRESULT AddStream(const char* name, IGStream* source, uint32_t unused) override;
  HRESULT AddReserved(uint32_t value) override;
  HRESULT FinishCreate() override;

private:
  bool upperCase_ = true;
  uint32_t basePosition_ = 0;
  // The archive stream's length at Open: every entry must lie within it.
  uint32_t streamSize_ = 0;
  ref_ptr<IGCDBNode> index_;
  ref_ptr<IGSecureMng> registry_;
  ref_ptr<IGStream> stream_;
  ref_ptr<VeskArchive2Creator> creator_;
  // The file made by CreateFile, flushed (and its errors seen) at the end.
  ref_ptr<VeskFileStream> file_;
};

// Adds the storage classes (CDB node, archive, stream manager) to the
// engine factory table. Called by the program's start-up and by tests
// before the interface manager is made.
void AddStorageFactoryRows();

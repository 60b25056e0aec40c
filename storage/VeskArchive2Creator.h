// VeskArchive2Creator: writes a version 2.1 game-data archive: a placeholder
// header, the entries block by block (each with four scramblers drawn at
// random), then the scrambled index and the scrambled header. Used by the
// tools that pack game data, through IGArchive's writing operations.
//
// Every read, write, encode and scrambler look-up is checked: once one
// fails, every later entry and Finish report E_FAIL and no index or header
// is written, so a damaged archive is never reported as made or opened.
#pragma once

#include <cstdint>

#include "kernel/VeskObject.h"
#include "kernel/ref_ptr.h"
#include "secure/IGSecureMng.h"
#include "storage/IGCDBNode.h"
#include "storage/IGStream.h"

class VeskArchive2Creator : public VeskObject {
public:
  VeskArchive2Creator() = default;
  ~VeskArchive2Creator() override;

  virtual HRESULT Begin(IGStream* output);
  virtual HRESULT AddData(const char* name, const void* data, uint32_t size);
  virtual HRESULT AddStream(const char* name, IGStream* source);
  virtual HRESULT AddReserved(uint32_t value);
  virtual HRESULT Finish();

private:
  HRESULT Fail();

  uint8_t header_[92] = {};
  uint32_t basePosition_ = 0;
  uint32_t writeOffset_ = 0;
  ref_ptr<IGStream> output_;
  ref_ptr<IGCDBNode> index_;
  ref_ptr<IGSecureMng> registry_;
  bool failed_ = false;
};

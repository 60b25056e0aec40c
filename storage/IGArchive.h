// IGArchive: the game-data archive. Reading: Open once on a stream that
// begins with the archive, then OpenEntry any number of times. Writing
// (tools only): CreateFile or BeginCreate, AddData / AddStream per entry,
// then FinishCreate. Made through the interface manager (CLSID_VeskArchive2).
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"

struct IGCDBNode;
struct IGStream;

struct IGArchive : IUnknown {
  // Reads the header and the index; 0 or E_FAIL.
  virtual HRESULT Open(IGStream* stream) = 0;
  // A new stream over the entry at path, counted once for the caller;
  // E_FAIL when there is none, or when its descriptor places it (partly)
  // beyond the end of the archive.
  virtual HRESULT OpenEntry(const char* path, IGStream** out) = 0;
  // The index root, counted once for the caller; E_FAIL without an index.
  virtual HRESULT GetIndex(IGCDBNode** out) = 0;
  // Opens the file for writing ("wb") and begins an archive in it.
  virtual HRESULT CreateFile(const char* path) = 0;
  // Begins an archive at the stream's position.
  virtual HRESULT BeginCreate(IGStream* output) = 0;
  // Adds an entry from caller bytes (not copied).
  virtual HRESULT AddData(const char* name, const void* data, uint32_t size) = 0;
  // Adds an entry from the source's position to its end; the source is
  // left where it was. The third value is not used.
  virtual HRESULT AddStream(const char* name, IGStream* source, uint32_t unused) = 0;
  // Always E_FAIL.
  virtual HRESULT AddReserved(uint32_t value) = 0;
  // Writes the index and the scrambled header; ends the creation.
  virtual HRESULT FinishCreate() = 0;
  virtual ~IGArchive() = default;
};

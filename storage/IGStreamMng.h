// IGStreamMng: the program's virtual file system. A caller names a file by
// a path such as "pic/bg/w.png" and gets a stream. The path is walked
// segment by segment through the real file system; a file met before the
// last segment is a game-data archive, entered like a folder through its
// index (archives inside archives too). Alias keys let the first segment
// stand for a list of folder prefixes set at start-up.
//
// Paths from scripts, tables and saves are confined to the game's folder
// and the alias prefixes: absolute paths, drive names, "//" server paths and
// ".." segments are refused.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"

struct IGArchive;
struct IGStream;

// Results of OpenPath; callers test the bit of value 2 (set for 2 and 6).
enum StreamResult : int32_t {
  STREAM_FAILED = 0,     // found but not opened, missing inside an archive, refused
  STREAM_NOT_FOUND = 1,  // the segments ran out in the real file system
  STREAM_FILE = 2,       // a plain file was opened
  STREAM_IN_ARCHIVE = 5, // the path ended inside an archive, at a node
  STREAM_ENTRY = 6,      // an archive entry was opened
};

struct IGStreamMng : IUnknown {
  // The stream at path, counted once for the caller: 0, or E_FAIL.
  virtual HRESULT Open(const char* path, IGStream** out) = 0;
  // What path names (archives met are opened and cached as by Open).
  virtual StreamResult Find(const char* path) = 0;
  // Replaces the key's prefixes by the one folder. 0.
  virtual HRESULT SetSearchPath(const char* key, const char* folder) = 0;
  // The archive file at path, opened (not cached), counted for the caller.
  virtual HRESULT OpenArchive(const char* path, IGArchive** out) = 0;
  // Does nothing; 0.
  virtual HRESULT Reserved() = 0;
  // Appends a folder prefix to the key's list. 0.
  virtual HRESULT AddSearchPath(const char* key, const char* folder) = 0;
  virtual ~IGStreamMng() = default;
  // The walk itself; out may be null; aliases tried when the flag is set.
  virtual StreamResult OpenPath(const char* path, IGStream** out, bool aliases) = 0;
};

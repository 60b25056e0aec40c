// Reading what a stream says it holds. A stream's size is only as true as
// the file it came from: an archive entry's size is a number in the
// archive's index, a block's length a number in its header. Readers that
// take "the rest of the stream" read it through these helpers, in pieces,
// so that memory follows the bytes that really arrive and never a number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Win32Types.h"
#include "storage/IGStream.h"

// The first piece read by ReadClaimedBytes; every later piece is at most
// as large as what has already arrived. Small, because a stream that lies
// costs this much memory filled for nothing; a true one of megabytes is
// read in a few doubling pieces all the same.
inline constexpr uint32_t kFirstReadPiece = 1u << 16;

// Bytes between the stream's position and the end its size claims.
uint32_t StreamBytesLeft(IGStream* stream);

// Reads up to `claimed` bytes from the stream's position into the buffer
// from its first byte, in pieces, and returns how many arrived; reading
// stops at the first short piece. The buffer only grows, and never beyond
// twice the bytes that arrived plus one first piece (and `spare` bytes
// more, always there after the bytes read, for a caller's terminator), so
// a buffer kept between calls is reused as it is. Throws std::bad_alloc
// when memory for the bytes that did arrive cannot be had.
uint32_t ReadClaimedBytes(IGStream* stream, uint32_t claimed, std::vector<uint8_t>* buffer,
                          uint32_t spare = 0);

// The bytes from the stream's position to its claimed end, *out sized to
// those that arrived. S_OK; E_OUTOFMEMORY (nothing in *out) when memory
// for them cannot be had; E_FAIL without a stream or an out.
HRESULT ReadStreamRest(IGStream* stream, std::vector<uint8_t>* out);

// The file a stream reads, as the disk names it, for the log: a file
// stream's path; "" for any other stream (an archive's entry, memory).
std::string StreamFileName(IGStream* stream);

// Says in the system log that what a reader of the kind (`kind`: "table",
// "archive", "font") found in the stream's file is more than the reader
// takes whole: "KIND: FILE is too large (WHAT, more than BOUND); it is not
// read", `what` saying how much of what ("12 bytes", "an index of 12
// bytes").
void LogStreamTooLarge(IGStream* stream, const char* kind, const std::string& what, uint64_t bound);

// Whether the bytes from the stream's position to its claimed end are at
// most `bound`, the most a reader of that kind (`kind`: "table")
// takes whole: far above any real file of the kind, so that a larger one
// (a file of gigabytes at a name the game reads) is refused before a byte
// of it is read. When they are more, the system log says so, naming the
// file and the bound.
bool StreamRestWithin(IGStream* stream, uint64_t bound, const char* kind);

// The bytes of a save file, without a player: the 620-byte header, the
// info block, the thumbnail's JPEG bytes and the body (the save tree's
// "CDBD" form, LZSS-compressed, then passed through four scramblers whose
// GUIDs the header names). The scenario player writes and reads its saves
// through these functions; the data tool and the fuzzer use them alone.
//
// Reading trusts nothing in the file: every length is bounded by the bytes
// that are left, and a part that would run past the end is damage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/VeskGUID.h"
#include "kernel/ref_ptr.h"
#include "platform/Win32Types.h"
#include "scenario/IGScPlayer.h"

struct IGCDBNode;
struct IGSecureMng;
struct IGStream;

// Offsets of the header (SaveDataHeader, IGScPlayer.h). Words are
// little-endian 32-bit.
namespace SaveDataLayout {
inline constexpr uint32_t kMagicSize = 20;
inline constexpr uint32_t kAppOffset = 20;
inline constexpr uint32_t kKindOffset = 276;
inline constexpr uint32_t kTextSize = 256;
inline constexpr uint32_t kChecksumOffset = 532;
inline constexpr uint32_t kBodySizeOffset = 536;
inline constexpr uint32_t kBodyStoredOffset = 540;
inline constexpr uint32_t kScramblerOffset = 544;
inline constexpr uint32_t kInfoSizeOffset = 608;
inline constexpr uint32_t kThumbWidthOffset = 612;
inline constexpr uint32_t kThumbHeightOffset = 616;
}  // namespace SaveDataLayout

uint32_t SaveHeaderWord(const SaveDataHeader& header, uint32_t offset);
void SetSaveHeaderWord(SaveDataHeader* header, uint32_t offset, uint32_t value);
GUID SaveHeaderScrambler(const SaveDataHeader& header, int index);  // index 0..3
void SetSaveHeaderScrambler(SaveDataHeader* header, int index, const GUID& guid);
// The 256-byte texts up to their first zero (all 256 bytes without one).
std::string SaveHeaderAppName(const SaveDataHeader& header);
std::string SaveHeaderKind(const SaveDataHeader& header);

// "SAVEDATA_Ver_2.00 \r\n", 20 bytes without a terminator.
extern const char kSaveDataMagic[20];

// Why a read refused the file, for the log and the data tool.
enum class SaveDataFault {
  None,
  ShortHeader,
  Magic,
  OtherApplication,
  Checksum,
  InfoPastEnd,
  ThumbnailPastEnd,
  BodyPastEnd,
  BodySize,
  UnknownScrambler,
  Decompress,
  Tree,
  WriteFailed,
  CallStackTooDeep,
};
const char* SaveDataFaultText(SaveDataFault fault);

// The sum over bytes 0..531 of index x byte, modulo 2^32.
uint32_t SaveHeaderChecksum(const SaveDataHeader& header);

// A zeroed header with the magic, the application name and the kind text
// (bounded copies padded with zeros) and the checksum over them.
void InitSaveHeader(SaveDataHeader* header, const char* appName, const char* kind);

// Checks magic, application name (skipped when appName is null) and
// checksum of a header already read.
SaveDataFault CheckSaveHeader(const SaveDataHeader& header, const char* appName);

// Reads 620 bytes and checks them; S_OK or E_FAIL with the fault.
HRESULT ReadSaveHeaderFrom(IGStream* stream, SaveDataHeader* header, const char* appName,
                           SaveDataFault* fault);

// The info block: its bytes in *out, or with out null skipped. E_FAIL when
// the block would run past the end (the stream is then left where it was).
HRESULT ReadSaveInfoBytes(IGStream* stream, const SaveDataHeader& header, std::vector<uint8_t>* out);

// The thumbnail's length word and JPEG bytes: the bytes in *out (empty for
// length 0), or with out null skipped. E_FAIL when the word or the bytes
// run past the end.
HRESULT ReadSaveThumbnailBytes(IGStream* stream, std::vector<uint8_t>* out);

// The body from the stream's position: read, descrambled with the four
// scramblers in reverse order, decompressed to the stored plain length and
// loaded as a tree. E_FAIL with the fault for anything wrong.
HRESULT ReadSaveBody(IGStream* stream, const SaveDataHeader& header, IGSecureMng* secures,
                     ref_ptr<IGCDBNode>* tree, SaveDataFault* fault);
// What a load keeps of a body: a call stack ("sequence/%d") of more than
// maxCallDepth entries is refused, and of the history records
// ("history/%d", 0 the oldest) only the newest keepHistory are read,
// numbered again from 0. 0 leaves either alone. Both are decided on the
// body's bytes, before a tree is made.
struct SaveBodyLimits {
  uint32_t maxCallDepth = 0;
  uint32_t keepHistory = 0;
};
// ReadSaveBody within the limits; a call stack over its cap is
// CallStackTooDeep.
HRESULT ReadSaveBodyWithin(IGStream* stream, const SaveDataHeader& header, IGSecureMng* secures,
                           const SaveBodyLimits& limits, ref_ptr<IGCDBNode>* tree, SaveDataFault* fault);
// The same over bytes in memory: the descrambled, decompressed "CDBD" form.
HRESULT DecodeSaveBody(const uint8_t* stored, uint32_t storedSize, const SaveDataHeader& header,
                       IGSecureMng* secures, std::vector<uint8_t>* plain, SaveDataFault* fault);

// The body of a save: compresses the tree's "CDBD" bytes, draws four
// scramblers from the registry, encodes with them in order and records
// sizes and GUIDs in the header. E_FAIL when a drawn scrambler cannot be
// found or fails.
HRESULT EncodeSaveBody(const std::vector<uint8_t>& plain, IGSecureMng* secures, SaveDataHeader* header,
                       std::vector<uint8_t>* stored);

// Writes header, info block, thumbnail length and bytes (none: length 0)
// and body to the stream, checking every write; the header's info length
// and thumbnail size must already be set. E_FAIL when any write falls
// short.
HRESULT WriteSaveParts(IGStream* stream, const SaveDataHeader& header, const std::vector<uint8_t>& info,
                       const std::vector<uint8_t>& thumbnailJpeg, const std::vector<uint8_t>& body);

// A tree's "CDBD" form as bytes.
std::vector<uint8_t> SaveTreeBytes(IGCDBNode* tree);

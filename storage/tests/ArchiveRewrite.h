// Rewrites the index of a game-data archive made by the creator: the index
// is descrambled and loaded as a tree, changed by the caller, then saved,
// scrambled and written back in place of the old one, with the header's
// index size to match. Tests, the fuzzer's seeds and measurements use it to
// make archives whose descriptors lie (sizes and offsets beyond the file).
// Needs the interface manager with the scrambler registry.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct IGCDBNode;

// The archive with its index changed by edit; empty when the bytes are not
// an archive this can take apart.
std::vector<uint8_t> RewriteArchiveIndex(const std::vector<uint8_t>& archive,
                                         const std::function<void(IGCDBNode* index)>& edit);

// Sets one 32-bit field of the descriptor at path (stored upper-cased in a
// version 2.1 archive); false when there is no such descriptor.
bool SetDescriptorField(IGCDBNode* index, const char* path, uint32_t field, uint32_t value);

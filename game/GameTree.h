// Readers of the scenario player's trees the game windows share. A null
// node reads as 0 or "".
#pragma once

#include <cstdint>
#include <string>

struct IGCDBNode;

// The Long at path, created as 0 when missing (the item stays bound).
int32_t TreeLong(IGCDBNode* node, const char* path);
void SetTreeLong(IGCDBNode* node, const char* path, int32_t value);
// The Long at path without creating anything; false when it is missing or
// not a Long.
bool FindTreeLong(IGCDBNode* node, const char* path, int32_t* out);
// The string at path, or "" when it is missing or not a string.
std::string FindTreeString(IGCDBNode* node, const char* path);

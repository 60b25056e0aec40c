// Small helpers the game's windows share for their pictures: loading a
// picture by its game path, and reading a layer rectangle or pattern
// rectangle that may be missing from a damaged or foreign picture.
//
// A missing picture or layer entry never leaves a rectangle unset: it reads
// as (0, 0, 0, 0), and a missing entry is written to the system log once per
// picture path, layer name and index.
#pragma once

#include <string>

#include "graphics/IGBg.h"
#include "kernel/ref_ptr.h"

// The picture at path (cached as every window asks), or an empty pointer.
ref_ptr<IGBg> LoadGamePicture(const char* path);

// The rectangle of the layer entry, or (0, 0, 0, 0) when the picture or the
// entry is missing. path only names the picture in the log line.
RECT GamePictureLayer(IGBg* picture, const char* path, const char* layer, int index);

// The picture's size, or 0 x 0 without a picture.
SIZE GamePictureSize(IGBg* picture);

// The rectangle of pattern index, or (0, 0, 0, 0) without a picture.
RECT GamePicturePattern(IGBg* picture, int index);

// Forgets which missing entries were logged (tests).
void ResetGamePictureLogForTesting();

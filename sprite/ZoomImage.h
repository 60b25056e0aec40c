// Image builders: a resized copy of a framed picture that keeps its borders
// (nine-slice: corners copied, edges and centre stretched or tiled), the
// same driven by the picture's "%zoom" layer, and a box-filtered reduction
// (save thumbnails, blurred backgrounds). Each result is a new VeskBg.
#pragma once

#include <string>

#include "graphics/IGBg.h"
#include "kernel/ref_ptr.h"

// Nine-slice build of part (null: the whole source) into width x height.
// 0; 0x80004005 for a null source or a size below 1. Cells of size 0 or
// less (borders larger than the part or the size) are skipped.
HRESULT BuildZoomImage(IGBg* source, const RECT* part, int width, int height, int left, int top, int right,
                       int bottom, bool stretchEdges, bool stretchCentre, IGBg** out);
// BuildZoomImage with the borders and flags of the source's "%zoom" entry
// 0, or a plain scale without one; 0x80004005 without info.
HRESULT BuildZoomImageFromInfo(IGBg* source, const RECT* part, int width, int height, IGBg** out);
ref_ptr<IGBg> CreateZoomImage(IGBg* source, const RECT* part, int width, int height, int left, int top,
                              int right, int bottom, bool stretchEdges, bool stretchCentre);
ref_ptr<IGBg> CreateZoomImageFromInfo(IGBg* source, const RECT* part, int width, int height);
// Box-filtered copy at size; 0x80004005 for a null source, one without
// pixels, or a size below 1.
HRESULT ShrinkImage(IGBg* source, const SIZE* size, IGBg** out);

// Splits a "%zoom" option as the format "%[^;];%s" with widths of 1023:
// the first word runs to the ';', the second is the next blank-delimited
// word after it. A word that the format does not reach stays empty.
void SplitZoomOption(const char* option, std::string* first, std::string* second);
// A word of a zoom option asks for stretching unless it is "false" (any case).
bool ZoomWordStretches(const std::string& word);

// vesk-demo-build: the demo title built from its text sources.
//
//   vesk-demo-build DEMO_DIR OUT_DIR --data-tool PATH
//
// DEMO_DIR/MANIFEST has a line per entry, tab-separated: the archive path
// (the archive's file name, then the path inside it), the maker, the source
// (relative to DEMO_DIR) and options; '#' starts a comment line. Makers:
//   png bmp             a picture recipe (ArtRecipe.h) written as is
//   pgx jpeg jgx amap   a picture recipe, then "vesk-data image encode" with
//                       the options as its --options text (JPEG pictures get
//                       "<jpeg method=slow>" unless the options name it)
//   pcm16 pcm8 ima vorbis  a sound recipe (SoundRecipe.h), then "vesk-data
//                       sound encode" with its loop point and the options
//   csv                 UTF-8 text as Shift-JIS with CR LF line ends
//   bcs                 the same, then "vesk-data bcs encode"
//   text                UTF-8 text as Shift-JIS, line ends kept
// OUT_DIR receives each archive (packed by "vesk-data --seed 1 archive
// pack"), DEMO_DIR/config.org, and stage/ with every entry loose under
// stage/ARCHIVE/ and the made sources under stage/sources/. Archives and
// config.org are replaced only once everything was made.
// Exit 0, 1 for a bad source (message "FILE:LINE: reason"), 2 for a bad
// command line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

int RunDemoBuild(const std::vector<std::string>& args, std::ostream& err);

// vesk-data image: the image codecs on the command line.
//
//   vesk-data image info FILE
//       format pgx|jgx|jpeg|bmp|png|amap   the first loader that accepts it,
//                                           in the front end's order
//       header W H A                        that loader's header answer (a
//                                           JGX gives its preview)
//       image W H A                         after loading
//       buffer NAME SIZE                    one line per named buffer
//   vesk-data image decode [--options TEXT] FILE OUT
//       the loaded image (an alpha map as opaque grey) as .png (RGBA with
//       alpha, else RGB), .ppm (P6) or .pam (P7 RGB_ALPHA, the top byte as
//       stored), by OUT's extension; the options go to the loader
//   vesk-data image encode [--options TEXT] [--buffer NAME=FILE]...
//                          pgx|jpeg|jgx|amap IN OUT
//       IN loaded as by decode, the named buffers added, written by the
//       saver with the options (amap: the map made from the image)
//   vesk-data image buffer FILE NAME    the named buffer's bytes to output
//
// Texts (options, buffer names) are UTF-8 here and Shift-JIS inside.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "graphics/IGBg.h"
#include "kernel/ref_ptr.h"

// A failure of an image command: its one-line message and exit status (1
// bad data or file, 2 bad command line).
struct ImageToolError {
    std::string message;
    int status = 1;
};

// args begins with "image". Throws ImageToolError on failure.
int RunImageTool(const std::vector<std::string>& args, std::ostream& out);

// Writes an image as "image decode" does, by OUT's extension; throws
// ImageToolError (status 2 for an extension it does not write).
void WriteImageFile(IGBg* image, const std::string& outPath);
// The image in a file as "image decode" loads it (an alpha map as opaque
// grey); throws ImageToolError.
ref_ptr<IGBg> LoadImageFile(const std::string& path);
// Status 2 unless the path ends in .png, .ppm or .pam.
void CheckImageOutput(const std::string& outPath);

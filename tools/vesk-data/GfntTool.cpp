// The "gfnt" commands of vesk-data.
#include "tools/vesk-data/GfntTool.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "kernel/ref_ptr.h"
#include "platform/Cp932.h"
#include "platform/Files.h"
#include "sprite/VeskFont.h"
#include "storage/VeskMemStream.h"
#include "tools/HostFileBytes.h"

namespace {

constexpr int kUsageStatus = 2;

// std::stol takes a sign and, in base 16, a "0x" prefix. Requiring it to use every character
// refuses trailing text, and the catch turns its invalid_argument and out_of_range into false.
bool ParseInt(const std::string& text, int base, long min, long max, long* out)
{
    if (text.empty())
        return false;
    size_t used = 0;
    try {
        const long v = std::stol(text, &used, base);
        if (used != text.size() || v < min || v > max)
            return false;
        *out = v;
        return true;
    } catch (...) {
        return false;
    }
}

// Reads a font file; false (with a message) when it cannot be read or is
// refused.
bool LoadFile(const std::string& path, VeskFont& font, std::ostream& err)
{
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    // The limit of UINT32_MAX bytes keeps the size within the uint32_t that the stream's Write
    // takes.
    switch (ReadHostFileBytes(path, UINT32_MAX, &bytes, &size)) {
    case HostFileRead::Read:
        break;
    case HostFileRead::TooLarge:
        err << "vesk-data: " << path << ": too large (" << size << " bytes)\n";
        return false;
    default:
        err << "vesk-data: " << path << ": cannot open\n";
        return false;
    }
    ref_ptr<IGStream> stream(new VeskMemStream());
    if (!bytes.empty())
        stream->Write(bytes.data(), uint32_t(bytes.size()));
    // Rewinds after writing so the font reads from the first byte.
    stream->Seek(0);
    if (FAILED(font.LoadFontFile(stream.Get()))) {
        err << "vesk-data: " << path << ": not a font file, or damaged\n";
        return false;
    }
    return true;
}

int Make(const std::vector<std::string>& a, std::ostream& err)
{
    long height = 0, scale = 4;
    // SCALE is parsed only when given as the sixth word; otherwise it stays 4.
    if (!ParseInt(a[4], 10, 1, 4096, &height) || (a.size() == 6 && !ParseInt(a[5], 10, 1, 4096, &scale))) {
        err << "vesk-data: HEIGHT and SCALE are whole numbers from 1\n";
        return kUsageStatus;
    }
    // The face is a name the font files spell in Shift-JIS; the output is
    // a path on the disk, taken byte for byte.
    const std::string face = Utf8ToCp932(a[3]);
    const std::string out = SystemNameToCp932(a[2]);
    // A round trip that changes the text means some character has no Shift-JIS form.
    if (Cp932ToUtf8(face) != a[3]) {
        err << "vesk-data: FACE must be writable in Shift-JIS\n";
        return kUsageStatus;
    }
    ref_ptr<VeskFont> font(new VeskFont());
    if (FAILED(font->CreateFromFace(int32_t(height), face.c_str(), int32_t(scale)))) {
        err << "vesk-data: no font of that size\n";
        return 1;
    }
    // Only a return of exactly 1 counts as success; anything else is reported as nothing drawn or
    // a failed write.
    if (font->SaveFontFile(out.c_str(), false) != 1) {
        err << "vesk-data: " << a[2] << ": nothing drawn, or cannot write\n";
        return 1;
    }
    return 0;
}

// Prints nothing when the font cannot be loaded; LoadFile has already written the reason.
int List(const std::string& path, std::ostream& out, std::ostream& err)
{
    ref_ptr<VeskFont> font(new VeskFont());
    if (!LoadFile(path, *font, err))
        return 1;
    char line[128];
    // Example: a record for code 0x41 starts "0041", followed by its other fields, tab-separated.
    for (const VeskFontFileIndex& e : font->GetFileIndex()) {
        std::snprintf(line, sizeof line, "%04X\t%d\t%d\t%d\t%d\t%d\t%u\t%u\t%u\n", unsigned(e.code), e.advance,
                      e.cellHeight, e.ascent, e.blackBoxLeft, e.blackBoxWidth, unsigned(e.offset),
                      unsigned(e.storedSize), unsigned(e.flags));
        out << line;
    }
    return 0;
}

int Glyph(const std::vector<std::string>& a, std::ostream& err)
{
    std::string codeText = a[3];
    // "0x41" becomes "41". A bare "0x" is kept and is then refused by the parse, since stol stops
    // after the "0".
    if (codeText.size() > 2 && codeText[0] == '0' && (codeText[1] == 'x' || codeText[1] == 'X'))
        codeText = codeText.substr(2);
    long code = 0;
    // Signs are refused here because stol would accept them, letting "-0" through as 0. Example:
    // "41" parses to 65.
    if (codeText.empty() || codeText[0] == '+' || codeText[0] == '-' || !ParseInt(codeText, 16, 0, 0xFFFF, &code)) {
        err << "vesk-data: CODE is a hexadecimal number up to FFFF\n";
        return kUsageStatus;
    }
    ref_ptr<VeskFont> font(new VeskFont());
    if (!LoadFile(a[2], *font, err))
        return 1;
    ref_ptr<IGBuffer> bits;
    GlyphMetrics m{};
    // A missing glyph, or one with no coverage bytes, is reported as absent with status 1.
    if (FAILED(font->GetGlyphBits(int32_t(code), bits.ReleaseAndGetAddressOf(), &m)) || !bits.IsValid() ||
        bits->GetSize() == 0) {
        err << "vesk-data: " << a[3] << ": no such glyph\n";
        return 1;
    }
    // A binary PGM: the width is the advance, the height is the cell height, the maximum is 255,
    // and the coverage bytes follow as returned.
    const std::string header = "P5\n" + std::to_string(m.advance) + " " + std::to_string(m.cellHeight) + "\n255\n";
    std::vector<uint8_t> pgm(header.begin(), header.end());
    pgm.insert(pgm.end(), bits->GetData(), bits->GetData() + bits->GetSize());
    if (!FileReplaceOnDisk(a[4], pgm.data(), pgm.size())) {
        err << "vesk-data: " << a[4] << ": cannot write\n";
        return 1;
    }
    return 0;
}

} // namespace

int RunGfntCommand(const std::vector<std::string>& a, std::ostream& out, std::ostream& err)
{
    // Each subcommand is chosen by its word and an exact argument count; any other shape prints
    // the usage with status 2.
    if (a.size() >= 5 && a.size() <= 6 && a[1] == "make")
        return Make(a, err);
    if (a.size() == 3 && a[1] == "list")
        return List(a[2], out, err);
    if (a.size() == 5 && a[1] == "glyph")
        return Glyph(a, err);
    err << "vesk-data: usage: gfnt make OUT FACE HEIGHT [SCALE] | gfnt list FILE | gfnt glyph FILE CODE OUT.pgm\n";
    return kUsageStatus;
}

// The "image" commands of vesk-data (see ImageTool.h).
#include "tools/vesk-data/ImageTool.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "graphics/VeskAlphaMap.h"
#include "graphics/VeskBMPLoader.h"
#include "graphics/VeskJGXLoader.h"
#include "graphics/VeskJGXSaver.h"
#include "graphics/VeskJPEGLoader.h"
#include "graphics/VeskJPEGSaver.h"
#include "graphics/VeskPGXLoader.h"
#include "graphics/VeskPGXSaver.h"
#include "graphics/VeskPNGLoader.h"
#include "kernel/VeskBuffer.h"
#include "platform/Cp932.h"
#include "platform/PngCodec.h"
#include "storage/VeskMemStream.h"
#include "tools/HostFileBytes.h"

namespace fs = std::filesystem;

namespace {

// Each Fail call throws ImageToolError carrying its message and status; the status defaults to 1,
// meaning bad data or a bad file.
[[noreturn]] void Fail(const std::string& message, int status = 1)
{
    throw ImageToolError{message, status};
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    // Each failing case throws, so none falls into the next. A read error, or any other result,
    // reaches the final Fail.
    switch (ReadHostFileBytes(path, UINT32_MAX, &bytes, &size)) {
    case HostFileRead::Read:
        return bytes;
    case HostFileRead::IsFolder:
        Fail(path + ": is a folder");
    case HostFileRead::CannotOpen:
        Fail(path + ": cannot open");
    case HostFileRead::TooLarge:
        Fail(path + ": too large (" + std::to_string(size) + " bytes)");
    case HostFileRead::ReadError:
        break;
    }
    Fail(path + ": read error");
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The bytes go to OUT.tmp first and are renamed over OUT only once all were written, so a
    // failed write leaves an existing OUT as it was. The inner block closes the stream before the
    // rename.
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            Fail(path + ": cannot create");
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.flush();
        // flush makes a failed write show in the stream state, and the partial temp file is
        // removed before failing.
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            Fail(path + ": write error");
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        Fail(path + ": cannot replace");
    }
}

std::string ToCp932(const std::string& utf8, const char* what)
{
    const std::string cp = Utf8ToCp932(utf8);
    // A character with no Shift-JIS form does not survive the round trip; that is a command-line
    // error with status 2.
    if (Cp932ToUtf8(cp) != utf8)
        Fail(std::string(what) + " \"" + utf8 + "\" has characters that Shift-JIS lacks", 2);
    return cp;
}

ref_ptr<VeskMemStream> StreamOver(std::vector<uint8_t>& bytes)
{
    // The cast fits because ReadFile refuses files over UINT32_MAX bytes.
    return ref_ptr<VeskMemStream>(new VeskMemStream(bytes.data(), uint32_t(bytes.size())));
}

struct Probe {
    std::string format;
    ref_ptr<IGBgLoader> loader;  // null for an alpha map
};

// The first loader that accepts the data, in the front end's order; then
// alpha maps.
Probe ProbeFormat(IGStream* stream)
{
    // Loaders are tried in a fixed order (PGX, BMP, JPEG, PNG) and the first that accepts wins, so
    // data that two loaders accept is named by the earlier one.
    Probe p;
    ref_ptr<IGBgLoader> pgx(new VeskPGXLoader());
    ref_ptr<IGBgLoader> bmp(new VeskBMPLoader());
    ref_ptr<IGBgLoader> jpeg(new VeskJPEGLoader());
    ref_ptr<IGBgLoader> png(new VeskPNGLoader());
    if (SUCCEEDED(pgx->CanLoad(stream)))
        return {"pgx", pgx};
    if (SUCCEEDED(bmp->CanLoad(stream)))
        return {"bmp", bmp};
    // The JGX loader is asked only to name the format; JPEG-family data is still loaded by the
    // JPEG loader.
    if (SUCCEEDED(jpeg->CanLoad(stream))) {
        ref_ptr<VeskJGXLoader> jgx(new VeskJGXLoader());
        return {SUCCEEDED(jgx->CanLoad(stream)) ? "jgx" : "jpeg", jpeg};
    }
    if (SUCCEEDED(png->CanLoad(stream)))
        return {"png", png};
    ref_ptr<VeskAlphaMap> map(new VeskAlphaMap());
    // An alpha map is recognised only after every image loader refuses, and its probe carries no
    // loader.
    if (map->CanLoad(stream))
        return {"amap", ref_ptr<IGBgLoader>()};
    Fail("not an image this engine reads");
}

// The image in the file: loaded by its loader with the options, or an
// alpha map as opaque grey.
ref_ptr<IGBg> LoadImage(const std::string& path, const std::string& options, std::string* format = nullptr)
{
    std::vector<uint8_t> bytes = ReadFile(path);
    ref_ptr<VeskMemStream> stream = StreamOver(bytes);
    Probe p = ProbeFormat(stream.Get());
    if (format != nullptr)
        *format = p.format;
    ref_ptr<IGBg> image;
    if (p.loader.IsValid()) {
        // Options reach only real loaders; the alpha-map path below never sees them.
        p.loader->SetOptions(options);
        if (FAILED(p.loader->Load(stream.Get(), image.ReleaseAndGetAddressOf(), 0)) || !image.IsValid())
            Fail(path + ": damaged " + p.format + " data");
        return image;
    }
    ref_ptr<VeskAlphaMap> map(new VeskAlphaMap());
    if (FAILED(map->Load(stream.Get())))
        Fail(path + ": damaged amap data");
    const SIZE size = *map->GetSize();
    if (FAILED(CreateInstance(CLSID_VeskBg, &image)) || FAILED(image->Create(size.cx, size.cy, false, false)))
        Fail(path + ": cannot make the image");
    // Each map byte g becomes an opaque grey pixel: g = 0x80 gives 0xFF808080. Source rows are
    // stepped by the map's pitch, not its width.
    for (int32_t y = 0; y < size.cy; ++y)
        for (int32_t x = 0; x < size.cx; ++x) {
            const uint32_t g = map->GetBits()[size_t(y) * size_t(map->GetPitch()) + size_t(x)];
            image->GetRowTable()[y][x] = 0xFF000000u | g * 0x010101u;
        }
    return image;
}

int Info(const std::string& path, std::ostream& out)
{
    std::vector<uint8_t> bytes = ReadFile(path);
    ref_ptr<VeskMemStream> stream = StreamOver(bytes);
    Probe p = ProbeFormat(stream.Get());
    out << "format " << p.format << "\n";
    // For a loader, the header line is GetInfo's answer and the image line is the size after a
    // full load, so the two can differ.
    if (p.loader.IsValid()) {
        ImageInfo info;
        if (FAILED(p.loader->GetInfo(stream.Get(), &info)))
            Fail(path + ": damaged " + p.format + " header");
        out << "header " << info.width << " " << info.height << " " << int(info.hasAlpha) << "\n";
        ref_ptr<IGBg> image;
        if (FAILED(p.loader->Load(stream.Get(), image.ReleaseAndGetAddressOf(), 0)) || !image.IsValid())
            Fail(path + ": damaged " + p.format + " data");
        out << "image " << image->GetSize()->cx << " " << image->GetSize()->cy << " " << (image->HasAlpha() ? 1 : 0)
            << "\n";
        int32_t count = 0;
        image->GetNamedBufferCount(&count);
        for (int32_t i = 0; i < count; ++i) {
            ref_ptr<IGBuffer> name, data;
            image->GetNamedBufferAt(i, name.ReleaseAndGetAddressOf(), data.ReleaseAndGetAddressOf());
            // Buffer names are stored in Shift-JIS and printed as UTF-8.
            out << "buffer " << Cp932ToUtf8(reinterpret_cast<const char*>(name->GetData())) << " "
                << data->GetSize() << "\n";
        }
        return 0;
    }
    // For an alpha map, the header fields are read directly as two little-endian 16-bit values at
    // bytes 4 and 6. Bytes 40 01 F0 00 print 320 240.
    out << "header " << (bytes[4] | (bytes[5] << 8)) << " " << (bytes[6] | (bytes[7] << 8)) << " 0\n";
    ref_ptr<VeskAlphaMap> map(new VeskAlphaMap());
    if (FAILED(map->Load(stream.Get())))
        Fail(path + ": damaged amap data");
    out << "image " << map->GetSize()->cx << " " << map->GetSize()->cy << " 0\n";
    return 0;
}

std::string Extension(const std::string& path)
{
    // Lowercases ASCII only, so "OUT.PNG" gives ".png".
    std::string e = fs::path(path).extension().string();
    for (char& c : e)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return e;
}

int Decode(const std::string& options, const std::string& in, const std::string& outPath)
{
    // The extension is checked before reading, so a bad OUT fails with status 2 before any
    // decoding work.
    CheckImageOutput(outPath);
    ref_ptr<IGBg> image = LoadImage(in, options);
    WriteImageFile(image.Get(), outPath);
    return 0;
}

int Encode(const std::string& options, const std::vector<std::pair<std::string, std::string>>& buffers,
           const std::string& kind, const std::string& in, const std::string& outPath)
{
    // The input is loaded without options; the --options text goes to the saver only.
    ref_ptr<IGBg> image = LoadImage(in, std::string());
    for (const auto& b : buffers) {
        std::vector<uint8_t> data = ReadFile(b.second);
        ref_ptr<IGBuffer> buffer = CreateBuffer();
        buffer->SetSize(uint32_t(data.size()));
        if (!data.empty())
            std::memcpy(buffer->GetData(), data.data(), data.size());
        // Named buffers are added to the image before saving, each name converted to Shift-JIS.
        image->SetNamedBuffer(ToCp932(b.first, "buffer name").c_str(), buffer.Get());
    }
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    if (kind == "amap") {
        ref_ptr<VeskAlphaMap> map(new VeskAlphaMap());
        if (FAILED(map->CreateFromImage(image.Get())) || FAILED(map->Save(out.Get())))
            Fail(in + ": cannot be written as an alpha map");
    } else {
        ref_ptr<IGBgSaver> saver;
        if (kind == "pgx")
            saver = ref_ptr<IGBgSaver>(new VeskPGXSaver());
        else if (kind == "jpeg")
            saver = ref_ptr<IGBgSaver>(new VeskJPEGSaver());
        else
            saver = ref_ptr<IGBgSaver>(new VeskJGXSaver());
        // With no --options, SetOptions is not called at all.
        if (!options.empty())
            saver->SetOptions(options);
        if (FAILED(saver->Save(out.Get(), image.Get())))
            Fail(in + ": the " + kind + " saver refused the image or its options");
    }
    // The whole encoded file is built in memory and copied out after rewinding, then replaced on
    // disk in one step.
    std::vector<uint8_t> bytes(out->GetSize());
    out->Seek(0);
    out->Read(bytes.data(), uint32_t(bytes.size()));
    WriteFile(outPath, bytes);
    return 0;
}

int Buffer(const std::string& path, const std::string& name, std::ostream& out)
{
    ref_ptr<IGBg> image = LoadImage(path, std::string());
    ref_ptr<IGBuffer> data;
    if (FAILED(image->GetNamedBuffer(ToCp932(name, "buffer name").c_str(), data.ReleaseAndGetAddressOf())))
        Fail(path + ": no named buffer \"" + name + "\"");
    // The bytes go out unchanged, with no newline added.
    out.write(reinterpret_cast<const char*>(data->GetData()), std::streamsize(data->GetSize()));
    if (!out)
        Fail("cannot write standard output");
    return 0;
}

const char kUsage[] =
    "usage: vesk-data image info FILE | image decode [--options TEXT] FILE OUT | "
    "image encode [--options TEXT] [--buffer NAME=FILE]... pgx|jpeg|jgx|amap IN OUT | image buffer FILE NAME";

} // namespace

int RunImageTool(const std::vector<std::string>& a, std::ostream& out)
{
    if (a.size() == 3 && a[1] == "info")
        return Info(a[2], out);
    if (a.size() == 4 && a[1] == "buffer")
        return Buffer(a[2], a[3], out);
    if (a.size() >= 2 && (a[1] == "decode" || a[1] == "encode")) {
        std::string options;
        std::vector<std::pair<std::string, std::string>> buffers;
        size_t i = 2;
        // Flags are read in pairs while a value follows them. A repeated --options keeps the last
        // text, and --buffer may repeat. Example: "encode --options X pgx in.png out.pgx" leaves i
        // at 4 and rest holding three words.
        while (i + 1 < a.size() && (a[i] == "--options" || a[i] == "--buffer")) {
            if (a[i] == "--options") {
                options = ToCp932(a[i + 1], "options");
            } else {
                const size_t eq = a[i + 1].find('=');
                if (eq == std::string::npos || eq == 0)
                    Fail("--buffer takes NAME=FILE", 2);
                buffers.emplace_back(a[i + 1].substr(0, eq), a[i + 1].substr(eq + 1));
            }
            i += 2;
        }
        const std::vector<std::string> rest(a.begin() + long(i), a.end());
        // decode accepts no --buffer; any other shape falls through to the usage with status 2.
        if (a[1] == "decode" && rest.size() == 2 && buffers.empty())
            return Decode(options, rest[0], rest[1]);
        if (a[1] == "encode" && rest.size() == 3 &&
            (rest[0] == "pgx" || rest[0] == "jpeg" || rest[0] == "jgx" || rest[0] == "amap"))
            return Encode(options, buffers, rest[0], rest[1], rest[2]);
    }
    Fail(kUsage, 2);
}

void CheckImageOutput(const std::string& outPath)
{
    const std::string ext = Extension(outPath);
    if (ext != ".png" && ext != ".ppm" && ext != ".pam")
        Fail(outPath + ": images are written as .png, .ppm or .pam", 2);
}

void WriteImageFile(IGBg* image, const std::string& outPath)
{
    CheckImageOutput(outPath);
    const std::string ext = Extension(outPath);
    const int32_t w = image->GetSize()->cx, h = image->GetSize()->cy;
    const bool alpha = image->HasAlpha();
    std::vector<uint8_t> file;
    if (ext == ".png") {
        const int channels = alpha ? 4 : 3;
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * size_t(channels));
        // PngEncode takes one pointer per row into the packed pixel buffer.
        std::vector<const uint8_t*> rows(static_cast<size_t>(h));
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = pixels.data() + size_t(y) * size_t(w) * size_t(channels);
            rows[size_t(y)] = row;
            for (int32_t x = 0; x < w; ++x) {
                // Pixels are read as 0xAARRGGBB: red from bits 16-23, green from 8-15, blue from
                // 0-7, and alpha from the top byte only when the image has alpha.
                const uint32_t p = image->GetRowTable()[y][x];
                uint8_t* o = row + size_t(x) * size_t(channels);
                o[0] = uint8_t(p >> 16);
                o[1] = uint8_t(p >> 8);
                o[2] = uint8_t(p);
                if (alpha)
                    o[3] = uint8_t(p >> 24);
            }
        }
        if (!PngEncode(&file, uint32_t(w), uint32_t(h), alpha, rows.data()))
            Fail(outPath + ": cannot encode");
    } else {
        // PPM drops the top byte; PAM always writes it as alpha, whether or not the image reports
        // alpha.
        const bool pam = ext == ".pam";
        const std::string header = pam ? "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                                             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                                       : "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        file.assign(header.begin(), header.end());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t p = image->GetRowTable()[y][x];
                file.push_back(uint8_t(p >> 16));
                file.push_back(uint8_t(p >> 8));
                file.push_back(uint8_t(p));
                if (pam)
                    file.push_back(uint8_t(p >> 24));
            }
    }
    WriteFile(outPath, file);
}

ref_ptr<IGBg> LoadImageFile(const std::string& path)
{
    return LoadImage(path, std::string());
}

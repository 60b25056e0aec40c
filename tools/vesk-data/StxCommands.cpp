// The "stx" commands of vesk-data (see StxCommands.h).
#include "tools/vesk-data/StxCommands.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "director/VeskStxFile.h"
#include "graphics/IGBgMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskCreators.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/Cp932.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskMemStream.h"
#include "tools/vesk-data/ImageTool.h"
#include "tools/vesk-data/ToolShared.h"

namespace fs = std::filesystem;

namespace {

// The image-load front end the layers are decoded through, published for
// the command when nobody has published one.
class StxImages {
public:
    // Publishes an image manager under INSTID_ImageMng only when that slot is empty; a manager
    // already there is left in place and this object then owns nothing.
    StxImages()
    {
        if (VeskIfSingleton<IGBgMng>::Get(INSTID_ImageMng) != nullptr)
            return;
        ref_ptr<IGBgMng> images;
        if (SUCCEEDED(CreateInstance(CLSID_VeskBgMng, &images)) && images.IsValid()) {
            VeskIfSingleton<IGBgMng>::Set(INSTID_ImageMng, images.Get());
            m_published = true;
        }
    }
    // Clears the slot only when this object filled it, so a manager published by other code
    // outlives the command.
    ~StxImages()
    {
        if (m_published)
            VeskIfSingleton<IGBgMng>::Set(INSTID_ImageMng, nullptr);
    }
    // Copies are refused so the slot is cleared at most once.
    StxImages(const StxImages&) = delete;
    StxImages& operator=(const StxImages&) = delete;

private:
    bool m_published = false;
};

// Sizes the buffer from GetSize, reads from the start and trims to the count Read returns; an
// empty stream gives an empty vector without calling Read.
std::vector<uint8_t> StreamBytes(IGStream* stream)
{
    std::vector<uint8_t> bytes(stream->GetSize());
    stream->Seek(0);
    const uint32_t got = bytes.empty() ? 0 : stream->Read(bytes.data(), uint32_t(bytes.size()));
    bytes.resize(got);
    return bytes;
}

// Returns the named item cast to T only when its type tag equals type; a null node, a missing item
// or another type all give nullptr, so lookups can be chained without checks.
template <typename T>
T* Item(IGCDBNode* node, const char* name, int32_t type)
{
    IGCDBData* data = node != nullptr ? node->GetData(name) : nullptr;
    return data != nullptr && data->GetType() == type ? static_cast<T*>(data) : nullptr;
}

// Walks the children with the handle from BeginNodes and closes it with EndNodes before returning;
// a null node gives an empty list.
std::vector<IGCDBNode*> Children(IGCDBNode* node)
{
    std::vector<IGCDBNode*> out;
    if (node == nullptr)
        return out;
    CDBHandle h = node->BeginNodes();
    while (IGCDBNode* child = node->NextNode(h))
        out.push_back(child);
    node->EndNodes(h);
    return out;
}

// Same walk as Children, over a node's data items instead of its child nodes.
std::vector<IGCDBData*> Items(IGCDBNode* node)
{
    std::vector<IGCDBData*> out;
    if (node == nullptr)
        return out;
    CDBHandle h = node->BeginData();
    while (IGCDBData* item = node->NextData(h))
        out.push_back(item);
    node->EndData(h);
    return out;
}

std::string U(const char* cp932)
{
    return Cp932ToUtf8(cp932 != nullptr ? cp932 : "");
}

// Checks the folder and tree, gathers the files, writes "info" then each file into an in-memory
// archive, reopens it to check every layer's filename, and only then writes OUT, so a refused pack
// leaves no output file.
int Pack(const std::string& outName, const std::string& jsonName, const std::string& dirName)
{
    std::error_code ec;
    if (!fs::is_directory(dirName, ec))
        ToolFail(dirName + ": not a folder");
    ref_ptr<IGCDBNode> info = ToolCdbFromJson(jsonName);
    if (info->GetNode("StxInfo") == nullptr)
        ToolFail(jsonName + ": the tree has no \"StxInfo\" node");

    std::vector<std::pair<std::string, fs::path>> files;
    // The error_code overloads end the walk at the first error instead of throwing; the check
    // after the loop turns it into a failure.
    for (fs::recursive_directory_iterator it(dirName, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const std::string relative = fs::relative(it->path(), dirName, ec).generic_string();
        if (ec)
            break;
        files.emplace_back(ToolToCp932(relative, "file name"), it->path());
    }
    if (ec)
        ToolFail(dirName + ": cannot read the folder");
    // Sorting by the Shift-JIS name fixes the entry order whatever order the folder lists its
    // files in.
    std::sort(files.begin(), files.end());
    // The test ORs each byte with 0x20, which folds ASCII capitals to lower case, so "INFO" or
    // "Info" at the folder's top is also refused; nested paths are longer than four bytes and
    // pass.
    for (const auto& f : files)
        if (f.first.size() == 4 && (f.first[0] | 0x20) == 'i' && (f.first[1] | 0x20) == 'n' &&
            (f.first[2] | 0x20) == 'f' && (f.first[3] | 0x20) == 'o')
            ToolFail(dirName + ": a file named \"" + f.first + "\" would take the tree's place");

    ref_ptr<VeskMemStream> tree(new VeskMemStream());
    info->Save(tree.Get());
    const std::vector<uint8_t> treeBytes = StreamBytes(tree.Get());

    ref_ptr<VeskMemStream> packed(new VeskMemStream());
    ref_ptr<IGArchive> archive(new VeskArchive2());
    // Once ok is false, later AddData calls are skipped.
    bool ok = SUCCEEDED(archive->BeginCreate(packed.Get())) &&
              SUCCEEDED(archive->AddData("info", treeBytes.data(), uint32_t(treeBytes.size())));
    for (const auto& [name, path] : files) {
        if (!ok)
            break;
        const std::vector<uint8_t> bytes = ToolReadHostFile(path.string());
        ok = SUCCEEDED(archive->AddData(name.c_str(), bytes.data(), uint32_t(bytes.size())));
    }
    // FinishCreate runs even after a failed add, and its result is joined with the earlier ones.
    ok = SUCCEEDED(archive->FinishCreate()) && ok;
    // The writer is dropped before the same stream is rewound and opened for reading.
    archive.Release();
    if (!ok)
        ToolFail(outName + ": cannot write the archive");

    // Every layer's file must be found as the engine finds it.
    ref_ptr<IGArchive> check(new VeskArchive2());
    packed->Seek(0);
    if (FAILED(check->Open(packed.Get())))
        ToolFail(outName + ": cannot read back the archive");
    for (IGCDBNode* layer : Children(info->GetNode("LayerInfo")))
        for (IGCDBNode* index : Children(layer))
            if (IGCDBDataString* name = Item<IGCDBDataString>(index, "filename", CDB_TYPE_STRING)) {
                ref_ptr<IGStream> entry;
                // "info" is tested first because OpenEntry would find the tree's own entry under
                // that name.
                if (std::string(name->Get()) == "info" ||
                    FAILED(check->OpenEntry(name->Get(), entry.ReleaseAndGetAddressOf())))
                    ToolFail(jsonName + ": layer \"" + U(layer->GetName()) + "\" names \"" + U(name->Get()) +
                             "\", which is not under " + dirName);
            }
    ToolWriteHostFile(outName, StreamBytes(packed.Get()));
    return 0;
}

// The file read from a host path (not a game path); refused as the engine
// refuses it.
ref_ptr<VeskStxFile> OpenStx(const std::string& name)
{
    // The whole host file is copied into a memory stream and rewound, so VeskStxFile reads it as
    // it would any stream; an empty file gives an empty stream, and OpenStream decides whether to
    // refuse it.
    std::vector<uint8_t> bytes = ToolReadHostFile(name);
    ref_ptr<VeskMemStream> stream(new VeskMemStream());
    if (!bytes.empty())
        stream->Write(bytes.data(), uint32_t(bytes.size()));
    stream->Seek(0);
    ref_ptr<VeskStxFile> file(new VeskStxFile());
    if (FAILED(file->OpenStream(stream.Get())))
        ToolFail(name + ": not a readable STX file");
    return file;
}

// Always four tab-led numbers, with missing values as 0: an array {3, 4} gives "\t3\t4\t0\t0", and
// a null array gives four zeros.
std::string RectText(IGCDBDataLongArray* rect)
{
    std::string text;
    for (int32_t i = 0; i < 4; ++i)
        text += "\t" + std::to_string(rect != nullptr && i < rect->GetCount() ? rect->Get(i) : 0);
    return text;
}

std::string RectText(const RECT& r)
{
    return "\t" + std::to_string(r.left) + "\t" + std::to_string(r.top) + "\t" + std::to_string(r.right) + "\t" +
           std::to_string(r.bottom);
}

// The whole text is built before one write, so a stream failure is reported once. Only long items
// under "StxInfo/face" and string-array items under each base's "cloth" and "face" are printed; a
// cloth line shows just the array's first string.
int Info(const std::string& name, std::ostream& out)
{
    ref_ptr<VeskStxFile> file = OpenStx(name);
    IGCDBNode* info = file->GetInfo();
    std::string text = "frame" + RectText(file->GetFrameRect()) + "\n";
    for (IGCDBData* item : Items(info->GetNode("StxInfo/face")))
        if (item->GetType() == CDB_TYPE_LONG)
            text += "face\t" + U(item->GetName()) + "\t" +
                    std::to_string(static_cast<IGCDBDataLong*>(item)->Get()) + "\n";
    for (IGCDBNode* base : Children(info->GetNode("StxInfo/base"))) {
        const std::string d = U(base->GetName());
        for (IGCDBData* item : Items(base->GetNode("cloth")))
            if (item->GetType() == CDB_TYPE_STRING_ARRAY) {
                auto* list = static_cast<IGCDBDataStringArray*>(item);
                text += "cloth\t" + d + "\t" + U(item->GetName()) + "\t" + (list->GetCount() > 0 ? U(list->Get(0)) : "") +
                        "\n";
            }
        for (IGCDBData* item : Items(base->GetNode("face")))
            if (item->GetType() == CDB_TYPE_STRING_ARRAY) {
                auto* list = static_cast<IGCDBDataStringArray*>(item);
                text += "faces\t" + d + "\t" + U(item->GetName());
                for (int32_t i = 0; i < list->GetCount(); ++i)
                    text += "\t" + U(list->Get(i));
                text += "\n";
            }
    }
    for (IGCDBNode* layer : Children(info->GetNode("LayerInfo"))) {
        // Only index "0" of each layer is shown; a layer without it prints no line.
        IGCDBNode* first = layer->GetNode("0");
        if (first == nullptr)
            continue;
        IGCDBDataString* entry = Item<IGCDBDataString>(first, "filename", CDB_TYPE_STRING);
        IGCDBDataString* option = Item<IGCDBDataString>(first, "option", CDB_TYPE_STRING);
        text += "layer\t" + U(layer->GetName()) + "\t" + (entry != nullptr ? U(entry->Get()) : "") +
                RectText(Item<IGCDBDataLongArray>(first, "rect", CDB_TYPE_LONG_ARRAY)) + "\t" +
                (option != nullptr ? U(option->Get()) : "") + "\n";
    }
    out << text;
    if (!out)
        ToolFail("cannot write standard output");
    return 0;
}

// Accepts an optional leading minus and digits, at most 11 characters (room for "-2147483648"), so
// stoll cannot throw; the range test then refuses values such as "2147483648", which passes the
// text checks but exceeds INT32_MAX.
int32_t Number(const std::string& text, const char* what)
{
    if (text.empty() || text.size() > 11 || text.find_first_not_of("-0123456789") != std::string::npos ||
        text.find('-', 1) != std::string::npos || text == "-")
        ToolFail(std::string(what) + " must be a number", 2);
    const long long value = std::stoll(text);
    if (value < INT32_MIN || value > INT32_MAX)
        ToolFail(std::string(what) + " must be a 32-bit number", 2);
    return int32_t(value);
}

// a holds "stx", "compose", FILE, CLOTH, FACE, OUT and optionally "--frame" N. CLOTH is converted
// to Shift-JIS and FACE and N parsed before any file is read, and CheckImageOutput is called
// before the image manager is published.
int Compose(const std::vector<std::string>& a, std::ostream& out)
{
    const std::string& name = a[2];
    const std::string cloth = ToolToCp932(a[3], "cloth");
    const int32_t face = Number(a[4], "FACE");
    const std::string& outName = a[5];
    int32_t frameWanted = -1;
    if (a.size() == 8) {
        if (a[6] != "--frame")
            ToolFail("expected --frame N", 2);
        frameWanted = Number(a[7], "N");
        if (frameWanted < 0)
            ToolFail("N must not be negative", 2);
    }
    CheckImageOutput(outName);
    // Kept alive across GetData and WriteImageFile, which decode and write the layers through the
    // published manager.
    StxImages images;
    ref_ptr<VeskStxFile> file = OpenStx(name);
    StxPicture picture;
    if (FAILED(file->GetData(cloth.c_str(), face, &picture, false)))
        ToolFail(name + ": no picture for cloth \"" + a[3] + "\" and face " + a[4]);
    // The rectangles are printed before the frame number and image are checked, so a later refusal
    // still leaves these lines on standard output.
    std::string text = "base" + RectText(picture.base) + "\n";
    for (size_t i = 0; i < picture.frames.size(); ++i)
        text += "frame\t" + std::to_string(i) + RectText(picture.frames[i].rect) + "\n";
    out << text;
    if (!out)
        ToolFail("cannot write standard output");
    IGBg* image = picture.baseImage.Get();
    if (frameWanted >= 0) {
        // N counts from 0, so with three frames N may be 0 to 2.
        if (size_t(frameWanted) >= picture.frames.size())
            ToolFail(name + ": the picture has " + std::to_string(picture.frames.size()) + " frames, no frame " +
                     std::to_string(frameWanted));
        image = picture.frames[size_t(frameWanted)].image.Get();
    }
    // Both a missing image and one without pixel bits are refused here.
    if (image == nullptr || image->GetBits() == nullptr)
        ToolFail(name + ": the picture has no image (a layer without a decodable file)");
    WriteImageFile(image, outName);
    return 0;
}

const char kUsage[] =
    "usage: vesk-data stx pack OUT INFO.json DIR | stx info FILE | stx compose FILE CLOTH FACE OUT [--frame N]";

} // namespace

// Dispatch needs both the exact argument count and the verb; any other combination fails with the
// usage line and status 2.
int RunStxCommand(const std::vector<std::string>& a, std::ostream& out)
{
    if (a.size() == 5 && a[1] == "pack")
        return Pack(a[2], a[3], a[4]);
    if (a.size() == 3 && a[1] == "info")
        return Info(a[2], out);
    if ((a.size() == 6 || a.size() == 8) && a[1] == "compose")
        return Compose(a, out);
    ToolFail(kUsage, 2);
}

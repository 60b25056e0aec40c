// Rewriting an archive's index (see ArchiveRewrite.h).
#include "storage/tests/ArchiveRewrite.h"

#include <cstring>
#include <string>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskBuffer.h"
#include "kernel/VeskClassGuids.h"
#include "secure/IGSecureMng.h"
#include "secure/VeskSecureTable.h"
#include "storage/ArchiveFormat.h"
#include "storage/IGCDBNode.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"

namespace {

using archive2::kDescSize;
using archive2::kHeaderSize;
using archive2::kIndexGuidOffset;
using archive2::kIndexOffsetField;
using archive2::kIndexSizeField;

// The bytes passed once through the scrambler of the GUID.
bool Pass(IGSecureMng* registry, const GUID& guid, std::vector<uint8_t>& bytes, bool encode)
{
    // FindSecure failing or giving no object means no scrambler is registered under this GUID, and
    // the caller then gives up on the whole archive.
    ref_ptr<IGSecure> secure;
    if (FAILED(registry->FindSecure(guid, secure.ReleaseAndGetAddressOf())) || !secure.IsValid())
        return false;
    // The scrambler works on IGBuffer objects, so the bytes are copied into a fresh buffer; an
    // empty vector leaves it at size zero and skips the memcpy.
    ref_ptr<IGBuffer> in = CreateBuffer();
    in->SetSize(uint32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(in->GetData(), bytes.data(), bytes.size());
    ref_ptr<IGBuffer> out;
    const HRESULT hr = encode ? secure->Encode(in.Get(), out.ReleaseAndGetAddressOf())
                              : secure->Decode(in.Get(), out.ReleaseAndGetAddressOf());
    if (FAILED(hr) || !out.IsValid())
        return false;
    // The output's length may differ from the input's, so the vector takes the output buffer's
    // size rather than keeping its own.
    bytes.assign(out->GetData(), out->GetData() + out->GetSize());
    return true;
}

} // namespace

std::vector<uint8_t> RewriteArchiveIndex(const std::vector<uint8_t>& archive,
                                         const std::function<void(IGCDBNode* index)>& edit)
{
    ref_ptr<IGSecureMng> registry;
    // Bytes shorter than the header are refused before anything is descrambled.
    if (archive.size() < kHeaderSize || FAILED(CreateInstance(CLSID_VeskSecureMng, &registry)) ||
        !registry.IsValid())
        return {};
    std::vector<uint8_t> header(archive.begin(), archive.begin() + kHeaderSize);
    if (!Pass(registry.Get(), kArchiveHeaderSecureGUID, header, false))
        return {};
    const uint32_t offset = GetU32(header.data() + kIndexOffsetField);
    const uint32_t size = GetU32(header.data() + kIndexSizeField);
    // Summed in 64 bits so the check cannot wrap: offset 0xFFFFFFF0 with size 0x20 gives
    // 0x100000010, which fails, instead of 0x10, which would pass.
    if (uint64_t(offset) + size > archive.size())
        return {};
    std::vector<uint8_t> index(archive.begin() + offset, archive.begin() + offset + size);
    // The four index passes are undone from k = 3 down to 0, the reverse of the encoding loop
    // below, each under the GUID stored at its offset in the descrambled header.
    for (int k = 3; k >= 0; --k)
        if (!Pass(registry.Get(), archive2::GetGuid(header.data() + kIndexGuidOffset[k]), index, false))
            return {};

    ref_ptr<VeskMemStream> in(new VeskMemStream(index.data(), uint32_t(index.size())));
    ref_ptr<IGCDBNode> root(new VeskCDBNode());
    // A Load result of 0 means the index could not be read as a tree, so the archive is refused
    // rather than edited.
    if (root->Load(in.Get()) == 0)
        return {};
    edit(root.Get());
    ref_ptr<VeskMemStream> saved(new VeskMemStream());
    root->Save(saved.Get());
    // The edited tree may save to a different length, so the index is resized to the saved stream
    // before reading it back.
    index.assign(saved->GetSize(), 0);
    saved->Seek(0);
    saved->Read(index.data(), uint32_t(index.size()));
    for (int k = 0; k < 4; ++k)
        if (!Pass(registry.Get(), archive2::GetGuid(header.data() + kIndexGuidOffset[k]), index, true))
            return {};

    // The size field is set to the new scrambled length; the offset field is untouched, since the
    // new index starts where the old one did.
    PutU32(header.data() + kIndexSizeField, uint32_t(index.size()));
    if (!Pass(registry.Get(), kArchiveHeaderSecureGUID, header, true))
        return {};
    // The output keeps the bytes up to the old index's offset, with the re-scrambled header over
    // its start, and ends with the new index; nothing that followed the old index is carried over.
    std::vector<uint8_t> out(archive.begin(), archive.begin() + offset);
    std::memcpy(out.data(), header.data(), kHeaderSize);
    out.insert(out.end(), index.begin(), index.end());
    return out;
}

bool SetDescriptorField(IGCDBNode* index, const char* path, uint32_t field, uint32_t value)
{
    std::string name = path;
    // Descriptor names are stored upper-cased, so the path is looked up in that form.
    UpperCaseArchiveName(name);
    IGCDBData* item = index->GetData(name.c_str());
    if (item == nullptr || item->GetType() != 0x100)
        return false;
    auto* binary = static_cast<IGCDBDataBinary*>(item);
    // The item must hold a whole descriptor and the 4-byte field must lie inside it; for example,
    // field kDescSize - 4 is the last one accepted.
    if (binary->GetSize() < kDescSize || field + 4 > kDescSize)
        return false;
    PutU32(static_cast<uint8_t*>(binary->GetData()) + field, value);
    return true;
}

// Reading a stream's claimed rest in pieces (see StreamRead.h).
#include "storage/StreamRead.h"

#include <algorithm>
#include <new>

#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "platform/Files.h"
#include "storage/VeskFileStream.h"

uint32_t StreamBytesLeft(IGStream* stream)
{
    if (stream == nullptr)
        return 0;
    const uint32_t size = stream->GetSize();
    const uint32_t at = stream->Tell();
    // A position past the claimed size gives 0 rather than a wrapped count.
    return at < size ? size - at : 0;
}

uint32_t ReadClaimedBytes(IGStream* stream, uint32_t claimed, std::vector<uint8_t>* buffer, uint32_t spare)
{
    if (buffer == nullptr)
        return 0;
    uint32_t got = 0;
    while (stream != nullptr && got < claimed) {
        // Trust grows with what arrived: a size that lies costs at most
        // one piece more than the bytes really there.
        const uint32_t piece = std::min(claimed - got, std::max(kFirstReadPiece, got));
        const size_t wanted = size_t(got) + piece + spare;
        if (buffer->size() < wanted)
            buffer->resize(wanted);
        const uint32_t n = stream->Read(buffer->data() + got, piece);
        // The min keeps got from growing if Read reports more than it was asked for.
        got += std::min(n, piece);
        if (n < piece)
            break;
    }
    // This makes sure the spare bytes exist even when no piece was read, for example when claimed
    // is 0.
    if (buffer->size() < size_t(got) + spare)
        buffer->resize(size_t(got) + spare);
    return got;
}

HRESULT ReadStreamRest(IGStream* stream, std::vector<uint8_t>* out)
{
    if (stream == nullptr || out == nullptr)
        return E_FAIL;
    try {
        out->clear();
        const uint32_t got = ReadClaimedBytes(stream, StreamBytesLeft(stream), out);
        // Trims the read-ahead headroom, so *out holds exactly the bytes that arrived.
        out->resize(got);
        return S_OK;
    } catch (const std::bad_alloc&) {
        // Swapping with an empty vector frees its memory, leaving *out empty as the header
        // promises.
        std::vector<uint8_t>().swap(*out);
        return E_OUTOFMEMORY;
    }
}

std::string StreamFileName(IGStream* stream)
{
    // Only an open file stream has a disk name; every other kind gives the empty text.
    auto* file = dynamic_cast<VeskFileStream*>(stream);
    if (file == nullptr || !file->IsOpen())
        return std::string();
    return FileResolveGamePath(file->GetName());
}

void LogStreamTooLarge(IGStream* stream, const char* kind, const std::string& what, uint64_t bound)
{
    const std::string name = StreamFileName(stream);
    WriteLog(SystemLog, "%s: %s is too large (%s, more than %llu); it is not read", kind,
             name.empty() ? "a stream" : name.c_str(), what.c_str(), static_cast<unsigned long long>(bound));
}

bool StreamRestWithin(IGStream* stream, uint64_t bound, const char* kind)
{
    const uint32_t rest = StreamBytesLeft(stream);
    if (rest <= bound)
        return true;
    LogStreamTooLarge(stream, kind, std::to_string(rest) + " bytes", bound);
    return false;
}

// Stream-to-stream copy.
#include "storage/CopyStream.h"

#include <algorithm>
#include <vector>

uint32_t CopyStream(IGStream* destination, IGStream* source, uint32_t count)
{
    if (!destination || !source)
        return 0;
    // A count of 0 means the rest of the source; a source at or past its end gives 0, and nothing
    // is copied.
    if (count == 0) {
        const uint32_t size = source->GetSize();
        const uint32_t at = source->Tell();
        count = size > at ? size - at : 0;
    }
    // Example: a count of 500 still gets a 1024-byte buffer, while 1048576 bytes use 102400-byte
    // chunks, which takes 11 reads.
    std::vector<uint8_t> buffer(std::clamp<uint32_t>(count, 1024, 102400));
    uint32_t copied = 0;
    while (copied < count) {
        const uint32_t want = std::min<uint32_t>(count - copied, uint32_t(buffer.size()));
        const uint32_t got = source->Read(buffer.data(), want);
        if (got == 0)
            break;
        const uint32_t put = destination->Write(buffer.data(), got);
        // The result counts bytes the destination accepted, so after a short write it is what
        // actually arrived.
        copied += put;
        if (put != got)
            break;
    }
    return copied;
}

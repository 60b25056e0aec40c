#include "sound/VeskWavStream.h"

#include <algorithm>
#include <cstring>

#include "kernel/VeskGlobals.h"
#include "storage/LittleEndian.h"

namespace {

bool IdIs(const uint8_t* id, const char* text)
{
    return std::memcmp(id, text, 4) == 0;
}

// A format record never needs more than the 18 bytes and the extra bytes
// a 16-bit count can announce.
constexpr uint32_t kMaxFormatBytes = 18 + 0xFFFF;
// Labels longer than this are cut: a damaged size must not make the walk
// read the whole file into one string.
constexpr uint32_t kMaxLabelBytes = 4096;
// A walk looks at no more chunks (sub-chunks of a label list counted too)
// and keeps no more cue points than these, far above any real sound file:
// a size claiming gigabytes of empty chunks or cue records ends the walk
// as a file cut short does, instead of reading the disk for minutes.
constexpr uint32_t kMostChunks = 4096;
constexpr uint32_t kMostCuePoints = 4096;

} // namespace

uint32_t VeskWavStream::Read(void* buffer, uint32_t count)
{
    if (!m_source.IsValid())
        return 0;
    const uint32_t n = std::min(count, m_dataSize - std::min(m_readPosition, m_dataSize));
    if (n == 0)
        return 0;
    const uint32_t got = m_source->Read(buffer, n);
    m_readPosition += got;
    return got;
}

uint32_t VeskWavStream::Seek(uint32_t position)
{
    m_readPosition = std::min(position, m_dataSize);
    if (!m_source.IsValid())
        return 0;
    return m_source->Seek(m_dataOffset + m_readPosition);
}

bool VeskWavStream::ReadAt(uint64_t position, void* buffer, uint32_t count)
{
    const uint64_t size = m_source->GetSize();
    if (position > size || size - position < count)
        return false;
    m_source->Seek(uint32_t(position));
    return m_source->Read(buffer, count) == count;
}

uint32_t VeskWavStream::GetSamplesPerBlock() const
{
    if (m_formatBytes < 20)
        return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(m_format.data());
    return uint32_t(bytes[18]) | (uint32_t(bytes[19]) << 8);
}

void VeskWavStream::KeepWholeFrames(uint32_t frameBytes)
{
    if (frameBytes == 0)
        return;
    m_dataSize -= m_dataSize % frameBytes;
    m_readPosition = std::min(m_readPosition, m_dataSize);
}

void VeskWavStream::ReleaseSource()
{
    m_source.Release();
    m_format.clear();
    m_formatBytes = 0;
}

uint32_t VeskWavStream::GetCue(const std::string& name) const
{
    const auto it = m_cues.find(name);
    return it == m_cues.end() ? 0xFFFFFFFFu : it->second;
}

int32_t VeskWavStream::Parse(IGStream* stream)
{
    ReleaseSource();
    m_cues.clear();
    m_readPosition = m_dataOffset = m_dataSize = m_factCount = 0;
    m_factSeen = false;
    m_source = ref_ptr<IGStream>(stream);
    if (!m_source.IsValid())
        return 0;
    const uint64_t streamSize = m_source->GetSize();

    uint8_t head[12];
    m_source->Seek(0);
    if (m_source->Read(head, 12) != 12 || !IdIs(head, "RIFF") || !IdIs(head + 8, "WAVE"))
        return 0;
    // Sizes are taken in 64 bits so that no size can wrap the walk round.
    const uint64_t end = uint64_t(GetU32(head + 4)) + 8;

    std::vector<std::pair<uint32_t, uint32_t>> cuePoints; // (id, position) in file order
    std::map<uint32_t, std::string> labels;
    bool sawData = false;
    bool completed = true;
    uint64_t pos = 12;
    uint32_t chunks = 0;
    while (pos < end) {
        if (++chunks > kMostChunks) {
            completed = false;
            break;
        }
        uint8_t chunk[8];
        if (!ReadAt(pos, chunk, 8)) {
            completed = false;
            break;
        }
        const uint32_t size = GetU32(chunk + 4);
        const uint64_t body = pos + 8;
        // The bytes of the body that the stream really holds.
        const uint64_t avail = std::min<uint64_t>(size, body <= streamSize ? streamSize - body : 0);
        if (IdIs(chunk, "fmt ")) {
            if (size < 14 || avail < 14) {
                completed = false;
                break;
            }
            const uint32_t n = uint32_t(std::min<uint64_t>(avail, kMaxFormatBytes));
            const uint32_t bytes = std::max<uint32_t>(n, 18);
            m_format.assign((bytes + sizeof(WAVEFORMATEX) - 1) / sizeof(WAVEFORMATEX), WAVEFORMATEX{});
            ReadAt(body, m_format.data(), n);
            m_formatBytes = bytes;
            // The record's extra bytes are only those the chunk held: a
            // codec reads as many as the count says.
            m_format[0].cbSize = WORD(std::min<uint32_t>(m_format[0].cbSize, bytes - 18));
        } else if (IdIs(chunk, "data")) {
            m_dataOffset = uint32_t(std::min<uint64_t>(body, streamSize));
            m_dataSize = uint32_t(avail);
            sawData = true;
        } else if (IdIs(chunk, "fact")) {
            uint8_t count[4];
            if (!m_format.empty() && size == 4 && ReadAt(body, count, 4)) {
                m_factCount = GetU32(count);
                m_factSeen = true;
            }
        } else if (IdIs(chunk, "cue ")) {
            uint8_t count[4];
            if (avail >= 4 && ReadAt(body, count, 4)) {
                const uint64_t records = std::min<uint64_t>(
                    {GetU32(count), (avail - 4) / 24, kMostCuePoints - cuePoints.size()});
                for (uint64_t i = 0; i < records; ++i) {
                    uint8_t record[8];
                    if (!ReadAt(body + 4 + i * 24, record, 8))
                        break;
                    cuePoints.emplace_back(GetU32(record), GetU32(record + 4));
                }
            }
        } else if (IdIs(chunk, "LIST")) {
            uint8_t type[4];
            if (avail >= 4 && ReadAt(body, type, 4) && IdIs(type, "adtl")) {
                const uint64_t listEnd = body + avail;
                uint64_t sub = body + 4;
                while (sub + 8 <= listEnd && ++chunks <= kMostChunks) {
                    uint8_t subHead[8];
                    if (!ReadAt(sub, subHead, 8))
                        break;
                    const uint32_t subSize = GetU32(subHead + 4);
                    const uint64_t subBody = sub + 8;
                    const uint64_t subAvail = std::min<uint64_t>(subSize, listEnd - std::min(listEnd, subBody));
                    if (IdIs(subHead, "labl") && subAvail >= 4) {
                        uint8_t id[4];
                        const uint32_t textBytes = uint32_t(std::min<uint64_t>(subAvail - 4, kMaxLabelBytes));
                        std::string text(textBytes, '\0');
                        if (ReadAt(subBody, id, 4) && ReadAt(subBody + 4, text.data(), textBytes)) {
                            text.resize(std::strlen(text.c_str()));
                            labels[GetU32(id)] = text;
                        }
                    }
                    sub = subBody + subSize + (subSize & 1);
                }
            }
        }
        // Every other chunk is skipped without being read.
        pos = body + size + (size & 1);
    }

    if (!completed) {
        // A truncated file still plays what it holds from the data start.
        if (sawData)
            Seek(0);
        return 0;
    }
    if (m_format.empty())
        return 0;
    if (m_format[0].wFormatTag == 0x11 && !m_factSeen)
        ReportError(GlobalErrorReporter, "異常なIMA ADPCMです");
    for (const auto& [id, position] : cuePoints) {
        const auto it = labels.find(id);
        if (it != labels.end() && !it->second.empty())
            m_cues[it->second] = position;
    }
    Seek(0);
    return 1;
}

/*
 * Holds one short sound decoded whole into a single buffer. CreateSoundBuffer reads the entire
 * stream through a decoder into memory, then copies it into a buffer made by the device. Play,
 * Stop and the setters act on that buffer; volume and pan are kept so that each Play applies them
 * again. Duplicate makes a buffer of the same format and size and copies the bytes across, so
 * copies play on their own. The destructor removes the sound from the device's live list.
 */
#include "sound/VeskPcmMem.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskGlobals.h"
#include "sound/IGPcmDecoder.h"
#include "sound/VeskPcmDevice.h"
#include "storage/StorageCreators.h"
#include "storage/VeskMemStream.h"

namespace {

// Only volume is a control; the static flag here is removed again by
// VeskPcmDevice::CreateSoundBuffer.
constexpr DWORD kMemBufferFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_STATIC;

} // namespace

VeskPcmMem::VeskPcmMem(IGPcmDevice* device) : m_device(device) {}

VeskPcmMem::~VeskPcmMem()
{
    m_bufferSize = 0;
    m_volume = 0;
    m_buffer.Release();
    // Only a VeskPcmDevice keeps a list; with any other device the cast gives null and nothing is
    // removed.
    if (auto* device = dynamic_cast<VeskPcmDevice*>(m_device.Get()))
        device->RemoveSound(this);
}

HRESULT VeskPcmMem::CreateSoundBufferFromFile(const char* path, IGPcmDecoder* decoder)
{
    ref_ptr<IGStream> stream = OpenStreamByName(path);
    if (!stream.IsValid())
        return VESK_E_FAIL;
    return CreateSoundBuffer(stream.Get(), decoder);
}

HRESULT VeskPcmMem::CreateSoundBuffer(IGStream* source, IGPcmDecoder* decoder)
{
    ref_ptr<IGPcmDecoder> dec;
    // With no decoder given, the default one is made through the factory.
    if (decoder == nullptr)
        CreateInstance(CLSID_VeskPcmDecorder, &dec);
    else
        dec = ref_ptr<IGPcmDecoder>(decoder);
    if (!dec.IsValid())
        return VESK_E_FAIL;
    if (dec->Open(source) < 0)
        return S_OK; // the sound stays empty; Play then fails

    ref_ptr<VeskMemStream> decoded(new VeskMemStream);
    // Decodes in 10,000-byte pieces until Read returns 0. The size cap also ends a decoder that
    // never returns 0.
    std::vector<uint8_t> block(10000);
    bool tooLong = false;
    for (;;) {
        const uint32_t got = dec->Read(block.data(), uint32_t(block.size()));
        if (got == 0)
            break;
        // Checked in 64 bits before writing, so the total never goes past kMaxBytes.
        if (uint64_t(decoded->GetSize()) + got > kMaxBytes) {
            tooLong = true;
            break;
        }
        decoded->Write(block.data(), got);
    }
    if (tooLong)
        return VESK_E_FAIL;

    WAVEFORMATEX format = *dec->GetFormat();
    DSBUFFERDESC desc{};
    desc.dwSize = 20;
    desc.dwFlags = kMemBufferFlags;
    desc.dwBufferBytes = decoded->GetSize();
    desc.lpwfxFormat = &format;
    m_bufferSize = desc.dwBufferBytes;
    if (m_device->CreateSoundBuffer(&desc, m_buffer.ReleaseAndGetAddressOf()) < 0 || !m_buffer) {
        m_buffer.Release();
        m_bufferSize = 0;
        return VESK_E_FAIL;
    }
    void* region = nullptr;
    DWORD regionBytes = 0;
    if (m_buffer->Lock(0, m_bufferSize, &region, &regionBytes, nullptr, nullptr, 0) < 0) {
        ReleaseSoundBuffer();
        return VESK_E_FAIL;
    }
    decoded->Seek(0);
    const uint32_t got = decoded->Read(region, regionBytes);
    // If the locked region is larger than the data read, the rest is silence: 0x80 for 8-bit
    // unsigned samples, 0 otherwise.
    if (got < regionBytes)
        std::memset(static_cast<uint8_t*>(region) + got, format.wBitsPerSample == 8 ? 0x80 : 0, regionBytes - got);
    if (m_buffer->Unlock(region, regionBytes, nullptr, 0) < 0) {
        ReleaseSoundBuffer();
        ReportError(GlobalErrorReporter, "Unlock");
        return VESK_E_FAIL;
    }
    return S_OK;
}

HRESULT VeskPcmMem::Play(bool loop)
{
    if (!m_buffer)
        return VESK_E_FAIL;
    // The stored volume, combined with the current master level, and the stored pan are applied
    // before each start, and the position is rewound so playback always begins at 0.
    SetVolume(m_volume);
    m_buffer->SetPan(m_pan);
    m_buffer->SetCurrentPosition(0);
    return m_buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
}

HRESULT VeskPcmMem::Stop()
{
    if (m_buffer) {
        m_buffer->Stop();
        // Rewinding makes Stop a reset as well: the next Play starts from the beginning.
        m_buffer->SetCurrentPosition(0);
    }
    return S_OK;
}

HRESULT VeskPcmMem::SetVolume(int32_t volume)
{
    m_volume = volume;
    // The buffer gets the combined level, while m_volume keeps the sound's own level for GetVolume
    // and later replays.
    if (m_buffer)
        m_buffer->SetVolume(VolumeCombine(volume, m_device->GetVolume()));
    return S_OK;
}

HRESULT VeskPcmMem::SetPan(int32_t pan)
{
    m_pan = pan;
    if (m_buffer)
        m_buffer->SetPan(pan); // refused: the buffer has no pan control
    return S_OK;
}

HRESULT VeskPcmMem::SetFrequency(uint32_t hertz)
{
    return m_buffer ? m_buffer->SetFrequency(hertz) : S_OK;
}

uint32_t VeskPcmMem::GetFrequency()
{
    DWORD hertz = 0;
    if (!m_buffer || m_buffer->GetFrequency(&hertz) < 0)
        return 0;
    return hertz;
}

bool VeskPcmMem::IsPlaying()
{
    DWORD status = 0;
    if (!m_buffer || m_buffer->GetStatus(&status) < 0)
        return false;
    return (status & DSBSTATUS_PLAYING) != 0;
}

HRESULT VeskPcmMem::ReleaseSoundBuffer()
{
    m_bufferSize = 0;
    // Volume is reset along with the buffer; pan is kept.
    m_volume = 0;
    m_buffer.Release();
    return S_OK;
}

HRESULT VeskPcmMem::Duplicate(IGPcmMem** out)
{
    // The copy is not entered among the device's live sounds.
    auto* copy = new VeskPcmMem(m_device.Get());
    // This reference keeps the copy alive through CopySoundBuffer, and it is the one either handed
    // to the caller or dropped.
    copy->AddRef();
    const HRESULT hr = copy->CopySoundBuffer(this);
    if (hr < 0) {
        copy->Release();
        return hr;
    }
    if (out)
        *out = copy;
    else
        copy->Release();
    return S_OK;
}

HRESULT VeskPcmMem::CopySoundBuffer(VeskPcmMem* source)
{
    if (!source->m_buffer)
        return VESK_E_FAIL;
    DSBCAPS caps{};
    caps.dwSize = 20;
    if (source->m_buffer->GetCaps(&caps) < 0)
        return VESK_E_FAIL;
    DWORD formatBytes = 0;
    source->m_buffer->GetFormat(nullptr, 0, &formatBytes);
    // Room in whole 18-byte WAVEFORMATEX records for the reported format size, at least one: 40
    // bytes gives (40+17)/18 = 3 records.
    std::vector<WAVEFORMATEX> format(std::max<DWORD>(1, (formatBytes + 17) / 18));
    source->m_buffer->GetFormat(format.data(), formatBytes, nullptr);
    DSBUFFERDESC desc{};
    desc.dwSize = 20;
    desc.dwFlags = kMemBufferFlags;
    desc.dwBufferBytes = caps.dwBufferBytes;
    desc.lpwfxFormat = format.data();
    if (m_device->CreateSoundBuffer(&desc, m_buffer.ReleaseAndGetAddressOf()) < 0 || !m_buffer) {
        m_buffer.Release();
        return VESK_E_FAIL;
    }
    void* to = nullptr;
    DWORD toBytes = 0;
    void* from = nullptr;
    DWORD fromBytes = 0;
    // The new buffer is locked first and the source only if that worked; on failure whatever was
    // locked is unlocked and the new buffer released.
    const bool toLocked = m_buffer->Lock(0, caps.dwBufferBytes, &to, &toBytes, nullptr, nullptr, 0) >= 0;
    const bool fromLocked =
        toLocked && source->m_buffer->Lock(0, caps.dwBufferBytes, &from, &fromBytes, nullptr, nullptr, 0) >= 0;
    if (!toLocked || !fromLocked) {
        if (toLocked)
            m_buffer->Unlock(to, toBytes, nullptr, 0);
        m_buffer.Release();
        // A failed copy is a failure: the duplicate would stay silent.
        return VESK_E_FAIL;
    }
    // Copies the smaller of the two locked sizes.
    std::memcpy(to, from, std::min(toBytes, fromBytes));
    m_buffer->Unlock(to, toBytes, nullptr, 0);
    source->m_buffer->Unlock(from, fromBytes, nullptr, 0);
    return S_OK;
}

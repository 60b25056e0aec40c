// The WAVE walk and the decoder on arbitrary bytes: open, read to a cap,
// loop, seek and read again. Seeds: a PCM, an IMA ADPCM and an Ogg Vorbis
// file (fuzz/wav_seeds.cpp).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzStorageSetup.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskGlobals.h"
#include "secure/VeskSecureFactoryRows.h"
#include "sound/VeskPcmDecorder.h"
#include "sound/VeskPcmDevice.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskMemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const bool ready = [] {
        AddSecureFactoryRows();
        AddStorageFactoryRows();
        AddSoundFactoryRows();
        CreateInterfaceMng();
        KeepSecureRegistry();
        GlobalErrorReporter.enabled = false;
        return true;
    }();
    (void)ready;
    std::vector<uint8_t> bytes(data, data + size);
    ref_ptr<VeskMemStream> stream(new VeskMemStream(bytes.data(), uint32_t(bytes.size())));
    ref_ptr<VeskPcmDecorder> decoder(new VeskPcmDecorder);
    if (decoder->Open(stream.Get()) < 0)
        return 0;
    decoder->GetLength();
    decoder->GetBufferSize(4);
    std::vector<uint8_t> block(30011);
    size_t total = 0;
    // The caps bound the work of an input that decodes to much more than it
    // holds (a short data chunk looped over and over, an ADPCM block count
    // out of proportion): they are well past the end of the seeds, and
    // every read still crosses block and loop boundaries.
    while (total < (256u << 10)) {
        const uint32_t got = decoder->Read(block.data(), uint32_t(block.size()));
        if (got > block.size())
            __builtin_trap();
        total += got;
        if (got < block.size())
            break;
    }
    // Looping: every Read gives all it is asked for, or ends.
    decoder->SetLoop(true);
    decoder->Seek(size > 8 ? data[size - 1] * 977u : 0);
    total = 0;
    while (total < (64u << 10)) {
        const uint32_t got = decoder->Read(block.data(), 4099);
        if (got > 4099)
            __builtin_trap();
        total += got;
        if (got < 4099)
            break;
    }
    decoder->Close();
    return 0;
}

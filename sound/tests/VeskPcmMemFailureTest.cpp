// The memory sound against a device whose buffers fail on demand: a copy
// whose buffers cannot be locked is a failure, not an empty success.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound/VeskPcmMem.h"
#include "sound/tests/SoundFixtures.h"

namespace {

// Switches are shared by the fake device and every buffer it makes: failLock turns each later Lock
// into a failure, and created counts the buffers made.
struct Switches {
    bool failLock = false;
    int created = 0;
};

// A minimal sound buffer holding zeroed storage of the requested size and format. Lock hands out
// the whole storage whatever the offset and length asked for, and most other calls succeed without
// effect.
class FakeBuffer final : public IDirectSoundBuffer {
public:
    FakeBuffer(Switches* s, DWORD bytes, const WAVEFORMATEX& f) : m_s(s), m_bytes(bytes, 0), m_format(f) {}
    // The count starts at 0; the device's AddRef after new gives the caller its one reference.
    ULONG AddRef() override { return ++m_count; }
    ULONG Release() override
    {
        // Deletes itself when the last reference goes, which is why the destructor is private.
        const ULONG left = --m_count;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetCaps(DSBCAPS* caps) override
    {
        // Fills only the size field, the one field the fake can answer.
        caps->dwBufferBytes = DWORD(m_bytes.size());
        return DS_OK;
    }
    HRESULT GetCurrentPosition(DWORD*, DWORD*) override { return DS_OK; }
    // Copies back the format given at creation and skips any null out-pointer.
    HRESULT GetFormat(WAVEFORMATEX* f, DWORD, DWORD* written) override
    {
        if (f)
            *f = m_format;
        if (written)
            *written = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    // Leaves the level untouched, so a caller sees whatever it initialised.
    HRESULT GetVolume(LONG*) override { return DS_OK; }
    HRESULT GetPan(LONG*) override { return DS_OK; }
    HRESULT GetFrequency(DWORD*) override { return DS_OK; }
    HRESULT GetStatus(DWORD* status) override
    {
        *status = 0;
        return DS_OK;
    }
    HRESULT Lock(DWORD, DWORD, void** p1, DWORD* n1, void**, DWORD*, DWORD) override
    {
        // Checked on every call, so a flip mid-test affects buffers that already exist.
        if (m_s->failLock)
            return DSERR_INVALIDCALL;
        *p1 = m_bytes.data();
        *n1 = DWORD(m_bytes.size());
        return DS_OK;
    }
    HRESULT Play(DWORD, DWORD, DWORD) override { return DS_OK; }
    HRESULT SetCurrentPosition(DWORD) override { return DS_OK; }
    HRESULT SetFormat(const WAVEFORMATEX*) override { return DS_OK; }
    HRESULT SetVolume(LONG) override { return DS_OK; }
    HRESULT SetPan(LONG) override { return DS_OK; }
    HRESULT SetFrequency(DWORD) override { return DS_OK; }
    HRESULT Stop() override { return DS_OK; }
    HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DS_OK; }

private:
    ~FakeBuffer() override = default;
    ULONG m_count = 0;
    Switches* m_s;
    std::vector<uint8_t> m_bytes;
    WAVEFORMATEX m_format;
};

// A device on which only CreateSoundBuffer works: its factory methods refuse, and it has no root
// job.
class FakeDevice final : public VeskCountWord<FakeDevice, IGPcmDevice> {
public:
    explicit FakeDevice(Switches* s) : m_s(s) {}
    HRESULT Init(IGWindow*) override { return S_OK; }
    HRESULT Uninit() override { return S_OK; }
    HRESULT SetPrimaryFormat(int32_t, int32_t, int32_t) override { return S_OK; }
    HRESULT SetVolume(int32_t) override { return S_OK; }
    int32_t GetVolume() override { return 0; }
    HRESULT CreatePcmMem(IGPcmMem**) override { return VESK_E_FAIL; }
    HRESULT CreatePcmStream(IGPcmStream**) override { return VESK_E_FAIL; }
    // Counts every request, including requests whose buffer later fails to lock. It reads the
    // format through desc, which therefore must point to one.
    HRESULT CreateSoundBuffer(DSBUFFERDESC* desc, IDirectSoundBuffer** out) override
    {
        ++m_s->created;
        *out = new FakeBuffer(m_s, desc->dwBufferBytes, *desc->lpwfxFormat);
        (*out)->AddRef();
        return DS_OK;
    }
    VeskRootJob* GetRootJob() override { return nullptr; }

private:
    Switches* m_s;
};

TEST(VeskPcmMem, CopyThatCannotLockFails)
{
    Switches s;
    ref_ptr<FakeDevice> device(new FakeDevice(&s));
    // Built directly on the fake device, because the fake's CreatePcmMem refuses.
    ref_ptr<VeskPcmMem> mem(new VeskPcmMem(device.Get()));
    ASSERT_EQ(mem->CreateSoundBuffer(
                  sound_test::StreamOf(sound_test::PcmWav(sound_test::Tone(100, 1, 44100, 440), 1, 44100)).Get(), nullptr),
              S_OK);
    ref_ptr<IGPcmMem> copy;
    // Loading made buffer 1 and this copy made buffer 2, both filled through Lock.
    ASSERT_EQ(mem->Duplicate(copy.ReleaseAndGetAddressOf()), S_OK);
    s.failLock = true;
    ref_ptr<IGPcmMem> broken;
    // The copy's buffer (number 3) is created, but its Lock fails, so Duplicate returns the
    // failure code instead of an empty copy.
    EXPECT_EQ(mem->Duplicate(broken.ReleaseAndGetAddressOf()), HRESULT(0x80004005));
    // Three buffers show that the failure came at Lock, after creation, not at creation.
    EXPECT_EQ(s.created, 3);
    // Loading into a buffer that cannot be locked fails and keeps nothing.
    ref_ptr<VeskPcmMem> other(new VeskPcmMem(device.Get()));
    EXPECT_EQ(other->CreateSoundBuffer(
                  sound_test::StreamOf(sound_test::PcmWav(sound_test::Tone(100, 1, 44100, 440), 1, 44100)).Get(), nullptr),
              HRESULT(0x80004005));
    // The failed load leaves no buffer, so the size is 0 and Play is refused.
    EXPECT_EQ(other->GetBufferSize(), 0u);
    EXPECT_EQ(other->Play(false), HRESULT(0x80004005));
}

} // namespace

// VeskLocalACMHolder: one conversion driver local to the process, loaded by
// its library file name at start-up and removed at exit. The program keeps
// one, LocalVorbisAcm ("vorbis.acm"), among its process-wide globals; the
// decoder tries its driver before the built-in codecs. Every failure is
// silent and leaves the holder without a driver. Header-only, so that the
// kernel's globals can hold it.
#pragma once

#include "platform/Acm.h"
#include "platform/Module.h"

class VeskLocalACMHolder {
public:
    explicit VeskLocalACMHolder(const char* libraryFileName)
    {
        // The module, once loaded, is never freed.
        HMODULE module = LoadLibraryA(libraryFileName);
        if (module == nullptr)
            return;
        void* procedure = GetProcAddress(module, "DriverProc");
        if (procedure == nullptr)
            return;
        if (acmDriverAddA(&m_id, module, LPARAM(reinterpret_cast<intptr_t>(procedure)), 0,
                          ACM_DRIVERADDF_FUNCTION) != MMSYSERR_NOERROR)
            return;
        if (acmDriverOpen(&m_driver, m_id, 0) != MMSYSERR_NOERROR)
            m_driver = nullptr;
    }
    ~VeskLocalACMHolder()
    {
        if (m_driver != nullptr) {
            acmDriverClose(m_driver, 0);
            acmDriverRemove(m_id, 0);
            m_driver = nullptr;
            m_id = nullptr;
        }
    }
    VeskLocalACMHolder(const VeskLocalACMHolder&) = delete;
    VeskLocalACMHolder& operator=(const VeskLocalACMHolder&) = delete;

    HACMDRIVER GetDriver() const { return m_driver; }

private:
    HACMDRIVER m_driver = nullptr;
    HACMDRIVERID m_id = nullptr;
};

// The interface manager: the one registry through which the engine makes
// objects (factories by class GUID) and finds services (objects published
// under instance GUIDs). One per process, reached through GetInterfaceMng().
//
// WinMain keeps a scoped VeskInterfaceMng on its stack: its constructor makes
// the manager (which registers the engine's factories), its destructor tears
// the manager down (factories, then singletons last filed first, then the
// published objects, the resource tracker and the loaded modules).
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"
#include "kernel/VeskObject.h"
#include "kernel/ref_ptr.h"

// A factory of one engine class.
struct IGFactory : IUnknown {
    // A new object of the factory's class with count 0, or null. Not counted
    // for the caller: IGInterfaceMng::CreateInstance adds the caller's
    // reference.
    virtual IUnknown* CreateInstance() = 0;
    virtual ~IGFactory() = default;
};

struct IGIfDebug;

struct IGInterfaceMng : IUnknown {
    // Files factory under classId; the first registration of a class GUID
    // wins and a refused factory is not referenced. Always 0.
    virtual HRESULT RegisterFactory(const GUID& classId, IGFactory* factory) = 0;
    // A new object of the class, counted once for the caller in out:
    // 0; 0x80004005 without a factory; 0x80010002 when the factory made
    // nothing. out is written on success only.
    virtual HRESULT CreateInstance(const GUID& classId, IUnknown** out) = 0;
    // The factory filed under classId (not counted), or null.
    virtual IGFactory* GetFactory(const GUID& classId) = 0;
    // Loads a plug-in module by absolute path and calls its
    // VeskInterfaceInitProc with this manager: 0; 0x00010100 when the module
    // is already loaded; 0x80010100 when it does not load or lacks the
    // export; the export's own failure.
    virtual HRESULT LoadModule(const char* path) = 0;
    // Publishes object under instanceId (the manager keeps a reference and
    // releases the object published before); null withdraws. Always 0.
    virtual HRESULT SetInstance(const GUID& instanceId, IUnknown* object) = 0;
    // The object published under instanceId, counted once for the caller:
    // 0, or 0x80004005 (out untouched) when nothing is published.
    virtual HRESULT GetInstance(const GUID& instanceId, IUnknown** out) = 0;
    // Plain heap blocks; no bookkeeping.
    virtual void* Alloc(uint32_t size) = 0;
    virtual void Free(void* block) = 0;
    // The resource tracker (not counted), or null.
    virtual IGIfDebug* GetDebug() = 0;
    virtual ~IGInterfaceMng() = default;
};

// Makes the process's manager: 0x80004005 when one exists already.
HRESULT CreateInterfaceMng();
// Releases the process's manager (tearing it down); always 0.
HRESULT ReleaseInterfaceMng();
// The process's manager (not counted), or null before CreateInterfaceMng and
// after ReleaseInterfaceMng.
IGInterfaceMng* GetInterfaceMng();

// The module's export through which a host hands its manager over; also
// called by IGInterfaceMng::LoadModule in the modules it loads.
extern "C" __attribute__((visibility("default"))) HRESULT VeskInterfaceInitProc(IGInterfaceMng* host);

// The scoped object that WinMain keeps for the manager's lifetime.
class VeskInterfaceMng : public VeskObject {
public:
    VeskInterfaceMng() { CreateInterfaceMng(); }
    ~VeskInterfaceMng() override { ReleaseInterfaceMng(); }

    VeskInterfaceMng(const VeskInterfaceMng&) = delete;
    VeskInterfaceMng& operator=(const VeskInterfaceMng&) = delete;
};

// The engine's printf-style debug trace. Its messages are discarded.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Makes an object by class GUID into out (any previous object is released
// first). On failure out keeps a holder without object: Get() is null.
template <class T>
HRESULT CreateInstance(const GUID& classId, ref_ptr<T>* out)
{
    IGInterfaceMng* mng = GetInterfaceMng();
    IUnknown** place = reinterpret_cast<IUnknown**>(out->ReleaseAndGetAddressOf());
    if (mng == nullptr)
        return VESK_E_FAIL;
    return mng->CreateInstance(classId, place);
}

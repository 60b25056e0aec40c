// VeskInterfaceMngClass: the engine's implementation of IGInterfaceMng.
// Other code uses it only through GetInterfaceMng().
#pragma once

#include <list>
#include <string>
#include <unordered_map>

#include "kernel/IGIfDebug.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskGUID.h"
#include "kernel/ref_ptr.h"
#include "platform/Win32Types.h"

class VeskInterfaceMngClass final : public VeskCountWord<VeskInterfaceMngClass, IGInterfaceMng> {
public:
    // One loaded plug-in module.
    class VeskModule : public VeskObject {
    public:
        ~VeskModule() override;
        virtual HMODULE GetHandle() { return m_handle; }
        // Loads the module at path (absolute paths only): 0, or 0x80010100.
        HRESULT Load(const char* path);

    private:
        std::string m_path;
        int32_t m_loadCount = 0;
        HMODULE m_handle = nullptr;
    };

    VeskInterfaceMngClass() = default;
    ~VeskInterfaceMngClass() override;

    HRESULT RegisterFactory(const GUID& classId, IGFactory* factory) override;
    HRESULT CreateInstance(const GUID& classId, IUnknown** out) override;
    IGFactory* GetFactory(const GUID& classId) override;
    HRESULT LoadModule(const char* path) override;
    HRESULT SetInstance(const GUID& instanceId, IUnknown* object) override;
    HRESULT GetInstance(const GUID& instanceId, IUnknown** out) override;
    void* Alloc(uint32_t size) override;
    void Free(void* block) override;
    IGIfDebug* GetDebug() override;

    // The manager's start-up: registers the tracker's and the instance
    // manager's factories and the engine factory table, then publishes the
    // instance manager and the tracker. Always 0.
    HRESULT Init();

    size_t GetModuleCountForTesting() const { return m_modules.size(); }

private:
    bool IsMaster() const { return m_master == this; }

    std::unordered_map<VeskGUID, ref_ptr<IGFactory>> m_factories;
    std::list<ref_ptr<VeskModule>> m_modules;
    std::unordered_map<VeskGUID, ref_ptr<IUnknown>> m_instances;
    ref_ptr<IGIfDebug> m_debug;
    VeskInterfaceMngClass* m_master = nullptr;
};

// The interface manager: factories, published instances, loaded modules and
// the resource tracker; the process's global manager pointer.
#include "kernel/VeskInterfaceMngClass.h"

#include <new>

#include "kernel/IGInstanceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskEngineFactoryTable.h"
#include "kernel/VeskFactory.h"
#include "kernel/VeskIfDebug.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceMng.h"
#include "platform/Module.h"

namespace {

// The process's manager. Owns the reference taken at creation, or borrows a
// host's manager handed over through VeskInterfaceInitProc.
IGInterfaceMng* g_interfaceMng = nullptr;

bool IsAbsolutePath(const char* path)
{
    return path != nullptr && path[0] == '/';
}

} // namespace

IGInterfaceMng* GetInterfaceMng()
{
    return g_interfaceMng;
}

HRESULT CreateInterfaceMng()
{
    // A second call fails with nothing changed; otherwise the reference taken below is the global
    // one that ReleaseInterfaceMng drops.
    if (g_interfaceMng != nullptr)
        return VESK_E_FAIL;
    auto* mng = new VeskInterfaceMngClass();
    mng->AddRef();
    // Stored before Init, so that Init's calls through GetInterfaceMng reach it.
    g_interfaceMng = mng;
    const HRESULT hr = mng->Init();
    // Init returns S_OK in every case, so this is S_OK in practice.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT ReleaseInterfaceMng()
{
    if (g_interfaceMng != nullptr) {
        // During the Release the pointer still names the dying manager.
        g_interfaceMng->Release();
        g_interfaceMng = nullptr;
    }
    // S_OK whether or not a manager existed, so a second call does nothing.
    return S_OK;
}

// Found by name in each module that LoadModule loads and called with the loading manager. If this
// module already has a manager, RegisterEngineFactories still runs but the host's manager is
// ignored, and VESK_E_FAIL makes LoadModule drop the module.
extern "C" HRESULT VeskInterfaceInitProc(IGInterfaceMng* host)
{
    if (g_interfaceMng != nullptr) {
        RegisterEngineFactories();
        return VESK_E_FAIL;
    }
    // The host's manager is borrowed: this module never releases it.
    g_interfaceMng = host;
    RegisterEngineFactories();
    return S_OK;
}

// Discards its format and arguments, so every trace below emits nothing.
void DebugTrace(const char*, ...) {}

// --- VeskModule -------------------------------------------------------------

VeskInterfaceMngClass::VeskModule::~VeskModule()
{
    // Load sets the count to 1 at most, so a loaded module frees its library once, when its last
    // reference goes; one that never loaded frees nothing.
    if (m_loadCount > 0) {
        --m_loadCount;
        if (m_loadCount == 0) {
            FreeLibrary(m_handle);
            m_handle = nullptr;
        }
    }
}

HRESULT VeskInterfaceMngClass::VeskModule::Load(const char* path)
{
    // A second Load on the same object returns S_OK without loading, even for another path.
    if (m_loadCount != 0)
        return S_OK;
    // A module is only ever loaded by its absolute path, never found through
    // the system's library search order.
    HMODULE handle = IsAbsolutePath(path) ? LoadLibraryA(path) : nullptr;
    if (handle == nullptr) {
        DebugTrace("Module %s がロードできません", path != nullptr ? path : "");
        return VESK_E_MODULE;
    }
    m_handle = handle;
    m_path = path;
    m_loadCount = 1;
    return S_OK;
}

// --- VeskInterfaceMngClass --------------------------------------------------

HRESULT VeskInterfaceMngClass::Init()
{
    // Marks this object as the master; without it IsMaster is false and the calls below would
    // forward through a null m_master.
    m_master = this;
    // This is the object itself, since CreateInterfaceMng stores it before calling Init.
    IGInterfaceMng* mng = GetInterfaceMng();
    {
        ref_ptr<IGFactory> debugFactory(new VeskFactory<VeskIfDebug>());
        ref_ptr<IGFactory> instanceFactory(new VeskFactory<VeskInstanceMng>());
        mng->RegisterFactory(CLSID_VeskIfDebug, debugFactory.Get());
        mng->RegisterFactory(CLSID_VeskInstanceMng, instanceFactory.Get());
    }
    RegisterEngineFactories();

    ref_ptr<IGInstanceMng> instanceMng(new VeskInstanceMng());
    // Published under its class GUID, which is where the destructor looks it up to run ReleaseAll.
    SetInstance(CLSID_VeskInstanceMng, instanceMng.Get());

    m_debug.Release();
    // The old object is dropped first so the out pointer is empty; the debug object is published
    // only when its factory produced one.
    CreateInstance(CLSID_VeskIfDebug, reinterpret_cast<IUnknown**>(m_debug.ReleaseAndGetAddressOf()));
    if (m_debug.IsValid())
        SetInstance(CLSID_VeskIfDebug, m_debug.Get());

    VeskIfSingleton<IGIfDebug>::Get(CLSID_VeskIfDebug);
    return S_OK;
}

VeskInterfaceMngClass::~VeskInterfaceMngClass()
{
    // An object that never ran Init is not the master and has nothing to tear down.
    if (!IsMaster())
        return;

    ref_ptr<IGInstanceMng> instanceMng;
    // This own reference keeps the instance manager alive until the very end, after the instance
    // table that also holds it is emptied.
    GetInstance(CLSID_VeskInstanceMng, reinterpret_cast<IUnknown**>(instanceMng.ReleaseAndGetAddressOf()));

    // Each table is moved out before it is emptied: the releases below run
    // destructors that may call back into this manager.
    while (!m_factories.empty()) {
        auto factories = std::move(m_factories);
        m_factories.clear();
        factories.clear();
    }

    // Filed objects are terminated newest first, before the published instances are dropped.
    if (instanceMng.IsValid())
        instanceMng->ReleaseAll();

    while (!m_instances.empty()) {
        auto instances = std::move(m_instances);
        m_instances.clear();
        instances.clear();
    }

    m_debug.Release();

    // Modules go last, oldest first, so that none of the releases above runs after a library has
    // been freed.
    while (!m_modules.empty()) {
        ref_ptr<VeskModule> module = m_modules.front();
        m_modules.pop_front();
    }

    instanceMng.Release();
}

HRESULT VeskInterfaceMngClass::RegisterFactory(const GUID& classId, IGFactory* factory)
{
    if (!IsMaster())
        return m_master->RegisterFactory(classId, factory);
    const VeskGUID key(classId);
    // The first registration wins: a later factory for the same class is ignored and still gets
    // S_OK.
    if (m_factories.find(key) != m_factories.end())
        return S_OK;
    m_factories.emplace(key, ref_ptr<IGFactory>(factory));
    return S_OK;
}

HRESULT VeskInterfaceMngClass::CreateInstance(const GUID& classId, IUnknown** out)
{
    if (!IsMaster())
        return m_master->CreateInstance(classId, out);
    IGFactory* factory = GetFactory(classId);
    if (factory == nullptr)
        return VESK_E_FAIL;
    IUnknown* object = factory->CreateInstance();
    if (object == nullptr)
        return VESK_E_NO_OBJECT;
    // This reference belongs to the caller; out is written only on success.
    object->AddRef();
    *out = object;
    return S_OK;
}

IGFactory* VeskInterfaceMngClass::GetFactory(const GUID& classId)
{
    // Unlike the other members this does not forward to the master, and the pointer is borrowed
    // with no reference added.
    auto it = m_factories.find(VeskGUID(classId));
    if (it == m_factories.end())
        return nullptr;
    return it->second.Get();
}

HRESULT VeskInterfaceMngClass::LoadModule(const char* path)
{
    if (!IsMaster())
        return m_master->LoadModule(path);

    ref_ptr<VeskModule> module(new VeskModule());
    const HRESULT loaded = module->Load(path);
    if (FAILED(loaded))
        return loaded;

    // LoadLibraryA returns one handle per loaded library, so the same library is found even under
    // a differently spelled path.
    for (auto& other : m_modules) {
        if (other->GetHandle() == module->GetHandle())
            return VESK_S_ALREADY_LOADED; // dropping the local module unloads it once
    }

    using InitProc = HRESULT (*)(IGInterfaceMng*);
    auto init = reinterpret_cast<InitProc>(GetProcAddress(module->GetHandle(), "VeskInterfaceInitProc"));
    // Without the entry point the local module is dropped and its library unloaded.
    if (init == nullptr)
        return VESK_E_MODULE;
    const HRESULT hr = init(this);
    if (FAILED(hr))
        return hr;

    // A module is kept only after its init succeeded; a failed init unloads it when the local
    // goes.
    m_modules.push_back(module);
    DebugTrace("LoadModule OK:%s", path);
    return S_OK;
}

HRESULT VeskInterfaceMngClass::SetInstance(const GUID& instanceId, IUnknown* object)
{
    if (!IsMaster())
        return m_master->SetInstance(instanceId, object);
    const VeskGUID key(instanceId);
    // A null object removes the entry; removing an absent id is still S_OK.
    if (object == nullptr) {
        auto it = m_instances.find(key);
        if (it != m_instances.end()) {
            // The entry leaves the table before its object is released.
            ref_ptr<IUnknown> old = it->second;
            m_instances.erase(it);
        }
        return S_OK;
    }
    ref_ptr<IUnknown> fresh(object);
    // The replaced object stays in old until return, so it is released only after the table names
    // the new one.
    ref_ptr<IUnknown> old;
    auto it = m_instances.find(key);
    if (it == m_instances.end()) {
        m_instances.emplace(key, fresh);
    } else {
        old = it->second;
        it->second = fresh;
    }
    return S_OK;
}

HRESULT VeskInterfaceMngClass::GetInstance(const GUID& instanceId, IUnknown** out)
{
    if (!IsMaster())
        return m_master->GetInstance(instanceId, out);
    auto it = m_instances.find(VeskGUID(instanceId));
    // An unknown id gives VESK_E_FAIL and leaves out untouched.
    if (it == m_instances.end())
        return VESK_E_FAIL;
    return it->second.CopyTo(out);
}

void* VeskInterfaceMngClass::Alloc(uint32_t size)
{
    // A block from Alloc must go back through Free, which uses the matching delete[]; a size of 0
    // still gives a distinct pointer.
    return new unsigned char[size];
}

void VeskInterfaceMngClass::Free(void* block)
{
    delete[] static_cast<unsigned char*>(block);
}

IGIfDebug* VeskInterfaceMngClass::GetDebug()
{
    // Borrowed, and null when Init's CreateInstance produced no debug object.
    return m_debug.Get();
}

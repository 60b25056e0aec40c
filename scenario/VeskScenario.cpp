// The scenario player object: construction, the object model, Init and
// Term, the tree getters, starting a game and the three run entry points.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"

#include "kernel/VeskClassGuids.h"
#include "kernel/VeskEngineFactoryTable.h"
#include "kernel/VeskFactory.h"
#include "storage/IGCDBNode.h"
#include "storage/IGStream.h"
#include "storage/VeskMemStream.h"
#include "graphics/IGBg.h"

VeskScenario::VeskScenario() = default;

VeskScenario::~VeskScenario()
{
    Term();
}

HRESULT VeskScenario::QueryInterface(const IID& iid, void** out)
{
    return QueryInterfaceNotSupported(iid, out);
}

uint32_t VeskScenario::AddRef()
{
    return StandardAddRef(m_refCount);
}

uint32_t VeskScenario::Release()
{
    return StandardRelease(this, m_refCount);
}

HRESULT VeskScenario::Init(IGCDBNode*, bool) { return VESK_E_FAIL; }
HRESULT VeskScenario::Term() { return S_OK; }

IGCDBNode* VeskScenario::GetRootNode() { return m_root.Get(); }
IGCDBNode* VeskScenario::GetTableNode() { return m_tables.Get(); }
IGCDBNode* VeskScenario::GetLocalNode() { return m_localDefaults.Get(); }
IGCDBNode* VeskScenario::GetGameNode() { return m_game.Get(); }
IGCDBNode* VeskScenario::GetGlobalNode() { return m_global.Get(); }

IGCDBNode* VeskScenario::GetConfigNode()
{
    IGCDBNode* global = m_global.Get();
    return global ? global->GetOrCreateNode("config/v2.0") : nullptr;
}

IGCDBNode* VeskScenario::GetPageNode() { return m_page.Get(); }
IGCDBNode* VeskScenario::GetPrevPageNode() { return m_prevPage.Get(); }
IGScDirector* VeskScenario::GetDirector() { return m_director.Get(); }

HRESULT VeskScenario::Run(IGScDirector*) { return VESK_E_FAIL; }
HRESULT VeskScenario::Start(const char*) { return VESK_E_FAIL; }

HRESULT VeskScenario::RunMacro(IGScDirector*, const char*, const char*, const char*, const char*,
                               const char*, const char*, const char*, const char*, const char*,
                               const char*)
{
    return VESK_E_FAIL;
}

HRESULT VeskScenario::RunMemory(IGScDirector*, const char*, bool) { return VESK_E_FAIL; }

void VeskScenario::RunLoop() {}
ScRowKind VeskScenario::ClassifyRow() { return SC_ROW_COMMENT; }
int32_t VeskScenario::NextRow() { return 2; }
void VeskScenario::PassLabelRow() {}
void VeskScenario::EnterLabelRecord(const LabelInfo&) {}
bool VeskScenario::MarkLabelRead() { return false; }
void VeskScenario::PruneContinualEffects() {}
int32_t VeskScenario::RunPageStep() { return VESK_SC_SEQ_CONTINUE; }

void VeskScenario::PumpOneFrame() {}
void VeskScenario::AttachDirectorForRun(IGScDirector*) {}
void VeskScenario::SetMacroArguments(const char* const*) {}
std::string VeskScenario::CurrentExitCode() { return std::string(); }

void RegisterScenarioFactory()
{
    if (IGInterfaceMng* mng = GetInterfaceMng()) {
        ref_ptr<IGFactory> factory(new VeskFactory<VeskScenario>());
        mng->RegisterFactory(CLSID_VeskScenario, factory.Get());
    }
}

void AddScenarioFactoryRows()
{
    static const EngineFactoryRow rows[] = {
        {kRowVeskScenario, &CLSID_VeskScenario, &MakeEngineFactory<VeskFactory<VeskScenario>>, nullptr},
    };
    AddEngineFactoryRows(rows, sizeof rows / sizeof rows[0]);
}

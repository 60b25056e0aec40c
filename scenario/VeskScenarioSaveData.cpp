// Save data of the scenario player: the snapshot, writing and reading save
// files, loading a game. Stand-ins until save data is written.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"

#include "graphics/IGBg.h"
#include "storage/IGCDBNode.h"

HRESULT VeskScenario::LoadGame(IGStream*) { return VESK_E_FAIL; }
HRESULT VeskScenario::WriteSaveFile(const char*, const char*) { return VESK_E_FAIL; }
HRESULT VeskScenario::WriteSaveData(IGStream*, const char*) { return VESK_E_FAIL; }
HRESULT VeskScenario::ReadSaveInfo(IGStream*, SaveDataHeader*, IGBg**, IGCDBNode**) { return VESK_E_FAIL; }
HRESULT VeskScenario::ReadSaveInfoFile(const char*, SaveDataHeader*, IGBg**, IGCDBNode**) { return VESK_E_FAIL; }
HRESULT VeskScenario::ReadSaveData(IGStream*, SaveDataHeader*, IGCDBNode**) { return VESK_E_FAIL; }
HRESULT VeskScenario::ReadSaveDataFile(const char*, SaveDataHeader*, IGCDBNode**) { return VESK_E_FAIL; }
HRESULT VeskScenario::CaptureThumbnail() { return S_OK; }
HRESULT VeskScenario::CaptureSaveState() { return S_OK; }
HRESULT VeskScenario::ReadSaveHeader(IGStream*, SaveDataHeader*) { return VESK_E_FAIL; }
ref_ptr<IGCDBNode> VeskScenario::ReadSaveInfoBlock(IGStream*, const SaveDataHeader*, bool) { return {}; }
ref_ptr<IGBg> VeskScenario::ReadSaveThumbnail(IGStream*, const SaveDataHeader*, bool) { return {}; }
ref_ptr<IGCDBNode> VeskScenario::LoadSaveData(IGStream*, const SaveDataHeader*) { return {}; }
void VeskScenario::CaptureScreen() {}

bool VeskScenario::HasLoadRequest() { return m_loadRequest.IsValid(); }

HRESULT VeskScenario::SetLoadRequest(IGStream* stream)
{
    m_loadRequest.Release();
    if (stream)
        m_loadRequest = ref_ptr<IGStream>(stream);
    return S_OK;
}

HRESULT VeskScenario::GetLoadRequest(IGStream** out)
{
    if (!out || !m_loadRequest.IsValid())
        return VESK_E_FAIL;
    return m_loadRequest.CopyTo(out);
}

HRESULT VeskScenario::ClearLoadRequest()
{
    m_loadRequest.Release();
    return S_OK;
}

// The resource tracker: creation and release by id, and the leak report.
#include "kernel/VeskIfDebug.h"

#include <cstdio>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskGlobals.h"
#include "platform/Debug.h"
#include "platform/MessageBox.h"

// A breakpointed id is announced through a debug trace. An id created again while still alive is
// reported, yet it is still marked alive and counted once more.
void VeskIfDebug::OnCreate(uint32_t id)
{
    if (m_breakpoints.count(id) != 0)
        DebugTrace("リソースリークポイント");
    auto it = m_states.find(id);
    if (it != m_states.end() && it->second == 1)
        ReportError(GlobalErrorReporter, "リソース取り扱い異常（生成時）");
    m_states[id] = 1;
    ++m_live;
}

// An unknown or already released id is reported. Either way it is marked released and the live
// count drops.
void VeskIfDebug::OnRelease(uint32_t id)
{
    auto it = m_states.find(id);
    if (it == m_states.end() || it->second != 1)
        ReportError(GlobalErrorReporter, "リソース取り扱い異常（開放時）");
    m_states[id] = 2;
    --m_live;
}

void VeskIfDebug::SetBreakpoints(const uint32_t* ids)
{
    m_breakpoints.clear();
    if (ids == nullptr)
        return;
    // The list ends at a 0 id, so 0 cannot itself be a breakpoint.
    for (; *ids != 0; ++ids)
        m_breakpoints[*ids] = 1;
}

VeskIfDebug::~VeskIfDebug()
{
    // A single live resource is not reported.
    if (m_live > 1) {
        int sent = 0;
        // Alive ids are printed as a C array, ten per line and ended by a 0. The output has the
        // 0-terminated form that SetBreakpoints reads.
        for (const auto& [id, state] : m_states) {
            if (state != 1)
                continue;
            if (sent == 0)
                OutputDebugStringA("DWORD breakpoint[]={\n");
            char text[16];
            std::snprintf(text, sizeof text, "0x%08x,", unsigned(id));
            OutputDebugStringA(text);
            ++sent;
            if (sent % 10 == 0)
                OutputDebugStringA("\n");
        }
        if (sent > 0)
            OutputDebugStringA("0 };\n");
        char message[64];
        std::snprintf(message, sizeof message, "InterfaceResource Left:( %d )", int(m_live));
        MessageBoxA(nullptr, message, "異常", MB_OK);
    }
    m_states.clear();
    m_breakpoints.clear();
}

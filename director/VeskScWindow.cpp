/*
 * Keeps a window's running effect as a name, a timer and a skip flag. Run starts the timer on the
 * effect's first frame and hands the elapsed time to UpdateEffect. The base UpdateEffect ends the
 * effect at once through FinishEffect.
 */
#include "director/VeskScWindow.h"

#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"

VeskScWindow::VeskScWindow() : m_timer(std::make_unique<VeskTimeCounter>())
{
    SetFlags(0x5001);
}

VeskScWindow::~VeskScWindow() = default;

void VeskScWindow::Run()
{
    if (m_effect.empty())
        m_timer->Set(0, 0);
    else if (m_timer->GetState() == 0)
        m_timer->Set(0, 1);
    UpdateEffect(m_effect.empty() ? 0 : m_timer->Get());
}

HRESULT VeskScWindow::SetEffect(const char* name)
{
    // A running effect is reported but still replaced.
    if (IsEffectRunning())
        ReportError(GlobalErrorReporter, "エフェクトの終了を待つ必要があります");
    m_effect = name != nullptr ? name : "";
    m_skip = 0;
    return S_OK;
}

std::string VeskScWindow::GetEffect()
{
    return m_effect;
}

bool VeskScWindow::IsEffectRunning()
{
    return !m_effect.empty();
}

HRESULT VeskScWindow::SkipEffect(int32_t)
{
    m_skip = 1;
    return S_OK;
}

void VeskScWindow::UpdateEffect(int32_t)
{
    FinishEffect();
}

void VeskScWindow::FinishEffect()
{
    m_effect.clear();
    m_skip = 0;
    m_timer->Set(0, 0);
}

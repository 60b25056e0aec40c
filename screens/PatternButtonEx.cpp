/*
 * Builds the pattern button. Its look, a VeskSpritePatternEx over one part of an image, is made
 * for the base class's constructor, and the button keeps a tip string of its own.
 */
#include "screens/PatternButtonEx.h"

#include "kernel/ref_ptr.h"

namespace {

ref_ptr<VeskSpriteParts> MakeLook(IGBg* image, int part, const PatternStateTable* states, bool noZoom)
{
    return ref_ptr<VeskSpriteParts>(new VeskSpritePatternEx(image, part, states, noZoom));
}

} // namespace

PatternButtonEx::PatternButtonEx(IGBg* image, int part, const PatternStateTable* states, bool noZoom, int type,
                                 bool fireOnRelease)
    : VeskBasicButton(MakeLook(image, part, states, noZoom).Get(), type, fireOnRelease)
{
    UINavigation nearest{-1, -1, -1, -1, 0};
    SetNavigation(&nearest);
}

std::string* PatternButtonEx::GetTipText(int)
{
    // An empty tip reads as no tip, so setting null or "" removes it.
    return m_tip.empty() ? nullptr : &m_tip;
}

HRESULT PatternButtonEx::SetTipText(const char* text)
{
    m_tip = text != nullptr ? text : "";
    return S_OK;
}

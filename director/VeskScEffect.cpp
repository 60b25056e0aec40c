/*
 * Keeps an effect job's command name, director pointer and the director's life token, and reaches
 * the director, its player and its current page only through that token, each step giving null
 * when the one before it is missing.
 */
#include "director/VeskScEffect.h"

#include "director/VeskScDirector.h"
#include "scenario/IGScPlayer.h"

HRESULT VeskScEffect::Init(const char* name, VeskScDirector* director)
{
    m_name = name != nullptr ? name : "";
    m_director = director;
    m_life = director != nullptr ? director->GetLifeToken() : ref_ptr<VeskObject>();
    return S_OK;
}

VeskScDirector* VeskScEffect::GetDirector()
{
    // A null director in Init leaves the token empty, so this returns null.
    return m_life.Get() != nullptr ? m_director : nullptr;
}

IGScPlayer* VeskScEffect::GetPlayer()
{
    VeskScDirector* director = GetDirector();
    return director != nullptr ? director->GetPlayer() : nullptr;
}

IGCDBNode* VeskScEffect::GetPlayerPage()
{
    IGScPlayer* player = GetPlayer();
    return player != nullptr ? player->GetPageNode() : nullptr;
}

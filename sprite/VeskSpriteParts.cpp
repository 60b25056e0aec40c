/*
 * Keeps a sprite's state names in an ordered set, filled from "|"-separated lists by
 * SplitStateNames. The part list is only emptied by SetStates and counted by GetPartCount.
 */
#include "sprite/VeskSpriteParts.h"

#include <iterator>

#include "kernel/VeskTextScanner.h"

std::vector<std::string> SplitStateNames(const char* names)
{
    std::vector<std::string> out;
    std::string current;
    for (VeskTextScanner scanner(names); !scanner.IsEnd(); scanner.Advance()) {
        // Comparing each whole character with "|" is what keeps a two-byte character whose second
        // byte is '|' inside its name.
        const std::string c = scanner.PeekChar();
        if (c != "|") {
            current += c;
            continue;
        }
        // Consecutive bars yield no empty name, so "a||b" gives "a" and "b".
        if (!current.empty())
            out.push_back(current);
        current.clear();
    }
    if (!current.empty())
        out.push_back(current);
    return out;
}

HRESULT VeskSpriteParts::SetStates(const char* names)
{
    m_parts.clear();
    m_states.clear();
    for (std::string& name : SplitStateNames(names))
        m_states.insert(std::move(name));
    return S_OK;
}

HRESULT VeskSpriteParts::AddStates(const char* names)
{
    for (std::string& name : SplitStateNames(names))
        m_states.insert(std::move(name));
    return S_OK;
}

HRESULT VeskSpriteParts::RemoveStates(const char* names)
{
    for (const std::string& name : SplitStateNames(names))
        m_states.erase(name);
    return S_OK;
}

const char* VeskSpriteParts::GetStateName(int index)
{
    if (index < 0 || size_t(index) >= m_states.size())
        return nullptr;
    // Walks the set from its start, so the cost grows with index.
    return std::next(m_states.begin(), index)->c_str();
}

bool VeskSpriteParts::HasState(const char* name)
{
    // A null name answers false without a lookup.
    return name != nullptr && m_states.count(name) != 0;
}

int VeskSpriteParts::GetPartCount()
{
    return int(m_parts.size());
}

#include "sprite/VeskSpriteParts.h"

#include <iterator>

#include "platform/Cp932.h"

std::vector<std::string> SplitStateNames(const char* names)
{
    std::vector<std::string> out;
    if (names == nullptr)
        return out;
    std::string current;
    const char* p = names;
    while (*p != '\0') {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (IsDBCSLeadByte(c) && p[1] != '\0') {
            current.append(p, 2);
            p += 2;
            continue;
        }
        if (c == '|') {
            if (!current.empty())
                out.push_back(current);
            current.clear();
        } else {
            current.push_back(char(c));
        }
        ++p;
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
    return std::next(m_states.begin(), index)->c_str();
}

bool VeskSpriteParts::HasState(const char* name)
{
    return name != nullptr && m_states.count(name) != 0;
}

int VeskSpriteParts::GetPartCount()
{
    return int(m_parts.size());
}

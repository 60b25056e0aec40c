// VeskSpriteParts: a sprite whose look is driven by a set of state names
// ("off", "on", "focus", "disable", joined with "|"). Buttons and sliders
// write the names; the looks built on this class (the pattern sprites and
// the game's own) read them once per frame and choose what to show.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "sprite/VeskSprite.h"

class VeskSpriteParts : public VeskSprite {
public:
    VeskSpriteParts() = default;

    // Empties the part list and the names, then adds every name. 0.
    virtual HRESULT SetStates(const char* names);
    // Adds every name not yet present. 0.
    virtual HRESULT AddStates(const char* names);
    // Removes every name present; others are ignored. 0.
    virtual HRESULT RemoveStates(const char* names);
    // The index-th name in byte-wise order; null outside 0 .. count - 1.
    virtual const char* GetStateName(int index);
    virtual bool HasState(const char* name);
    virtual int GetPartCount();
    virtual bool GetPartsFlag() { return false; }

private:
    std::vector<std::string> m_parts;
    std::set<std::string> m_states;
};

// Splits a "|"-separated list of names into names, a Shift-JIS lead byte
// and its trail byte counting as one character (a trail byte may be '|');
// empty names are left out and nothing is trimmed.
std::vector<std::string> SplitStateNames(const char* names);

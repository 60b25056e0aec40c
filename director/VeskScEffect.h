// VeskScEffect: the job of a continual effect of the page (a looping sound,
// a shake, a distortion ...), updated once per frame under the director's
// base job. The director makes one per stored effect, calls Init once and
// Setup on every page while the effect's entry exists, and Setup with null
// when the entry is gone or replaced; the job then ends itself.
//
// A job keeps its director through a weak reference: a job that outlives
// the director (a sound fading out after the director went) does nothing
// that needs it.
#pragma once

#include <string>

#include "kernel/VeskJob.h"
#include "kernel/VeskObject.h"
#include "kernel/ref_ptr.h"

class VeskScDirector;
struct IGCDBNode;
struct IGScPlayer;

class VeskScEffect : public VeskJob {
public:
    // Keeps the command name and the director. 0.
    virtual HRESULT Init(const char* name, VeskScDirector* director);
    // entry: the continual-effect entry (null: end); page: the page node.
    virtual void Setup(IGCDBNode* entry, IGCDBNode* page) = 0;

    // True once the job has left the tree for good (what it showed or
    // played is gone). Jobs the director keeps under a bound say so.
    virtual bool HasEnded() const { return false; }

    const std::string& GetEffectName() const { return m_name; }
    // The director while it lives, else null.
    VeskScDirector* GetDirector();

protected:
    // The director's player, or null.
    IGScPlayer* GetPlayer();
    // The director's player's current page node, or null.
    IGCDBNode* GetPlayerPage();

    std::string m_name;

private:
    VeskScDirector* m_director = nullptr;
    ref_ptr<VeskObject> m_life;
};

// The director's neighbours that the effect and stand libraries provide:
// the named picture layer, the stand manager, the scenario voice manager,
// the music level job, the sepia tone sprite, the
// focus-out blur and the STX stand loader. The director sees them through
// these small interfaces and makes them through one table of makers; the
// libraries that build the real classes fill the table (the game does it at
// start-up), tests fill it with fakes. A maker left empty makes nothing and
// the director skips that part of the scene.
#pragma once

#include <cstdint>
#include <functional>

#include "director/IGScLayer.h"
#include "director/PlaneInfo.h"
#include "director/VeskScEffect.h"
#include "kernel/ref_ptr.h"
#include "sprite/VeskSprite.h"

struct IGBg;
struct IGCDBNode;
struct IGFaderPlugin;
struct IGScPlayer;

// The character stands of the page (ten slots) and their moves.
class IGScStandMng : public VeskJob {
public:
    // No stands; move mode "stmove".
    virtual void Reset() = 0;
    virtual void Clear() = 0;
    virtual void HideStands(bool hide) = 0;
    virtual void ClearUsed() = 0;
    virtual void SetStand(VeskSprite* stand, int32_t slot, int32_t fadeMs, IGCDBNode* slotNode) = 0;
    virtual void MarkUsed(const char* name) = 0;
    virtual void MarkLeaving() = 0;
    virtual void ResetCompare() = 0;
    virtual void CompareStand(int32_t slot, IGCDBNode* slotNode) = 0;
    virtual bool IsChanged() = 0;
    // The layer of a stand slot, or null.
    virtual IGScLayer* GetStandLayer(int32_t slot) = 0;
    // A scripted move of a character (kind 2, alpha type 0 from the effect
    // commands) along a path text over a time text.
    virtual void SetMove(const char* name, const char* path, const char* time, int32_t kind, int32_t alphaType) = 0;
    // The move mode: "scene", "stmove" or "history".
    virtual void SetMoveMode(const char* mode) = 0;
    virtual void ResetMoveMode() = 0;
    virtual void CheckSceneMode(IGCDBNode* previous, IGCDBNode* page) = 0;
    virtual void ApplyMoves() = 0;
    virtual void FinishMoves(int32_t level) = 0;
    virtual bool HasMoves() = 0;
    virtual int32_t GetWaitLevel() = 0;
    virtual void SetWaitLevel(int32_t level) = 0;
};

// The page's voices.
class IGScVoiceMng : public VeskCountWord<IGScVoiceMng, IUnknown> {
public:
    virtual ~IGScVoiceMng() = default;
    virtual void PlayVoice(const char* voices, const char* trueName, int32_t volume) = 0;
    virtual void PlayAll() = 0;
    virtual bool IsPlaying() = 0;
    virtual void StopAll(int32_t fadeMs) = 0;
};

// The job that ramps the music's second level.
class IGScMusicLevel : public VeskJob {
public:
    virtual HRESULT StartRamp(int32_t from, int32_t to, int32_t ms) = 0;
    virtual HRESULT FinishRamp() = 0;
};

struct DirectorSeams {
    std::function<ref_ptr<IGScLayer>()> makeLayer;
    std::function<ref_ptr<IGScStandMng>(IGScPlayer* player)> makeStandMng;
    std::function<ref_ptr<IGScVoiceMng>(IGScPlayer* player)> makeVoiceMng;
    std::function<ref_ptr<IGScMusicLevel>()> makeMusicLevel;
    // A sprite that recolours what lies below it through the tone image.
    std::function<ref_ptr<VeskSprite>(IGBg* toneImage)> makeSepiaSprite;
    // The focus-out blur of the given level into a new image.
    std::function<ref_ptr<IGBg>(IGBg* image, int32_t level)> focusOutFilter;
    // Opens an STX file and composes the stand (cloth, face index, arg);
    // false when the file does not open.
    std::function<bool(const char* path, ref_ptr<VeskSprite>* out)> openStx;
    std::function<void(VeskSprite* stand, const char* cloth, int32_t faceIndex, int32_t arg)> setStxStand;
};

// The table in force (empty makers until a library fills them).
DirectorSeams& GetDirectorSeams();

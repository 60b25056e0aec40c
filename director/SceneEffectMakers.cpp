/*
 * Binds each maker of the director's seams to a lambda that builds this folder's scene class. The
 * player is passed to the voice manager and the tone picture to the sepia sprite, and the
 * focus-out filter forwards to MakeFocusOutImage.
 */
#include "director/SceneEffectMakers.h"

#include "director/BgFocusOutFilter.h"
#include "director/VeskScLayer.h"
#include "director/VeskScMusicMng.h"
#include "director/VeskScSepiaSprite.h"
#include "director/VeskScVoiceMng.h"

void InstallSceneEffectMakers(DirectorSeams& seams)
{
    seams.makeLayer = []() { return ref_ptr<IGScLayer>(new VeskScLayer()); };
    seams.makeVoiceMng = [](IGScPlayer* player) { return ref_ptr<IGScVoiceMng>(new VeskScVoiceMng(player)); };
    seams.makeMusicLevel = []() { return ref_ptr<IGScMusicLevel>(new VeskScMusicMng()); };
    seams.makeSepiaSprite = [](IGBg* tone) { return ref_ptr<VeskSprite>(new VeskScSepiaSprite(tone)); };
    seams.focusOutFilter = [](IGBg* image, int32_t level) { return MakeFocusOutImage(image, level); };
}

// VeskScDirector: the object through which the scenario player shows a
// script. The player hands it each page (ShowTextPage), choice menus
// (RunMenu), rows to check (CheckPage) and the history; the director draws
// the page's planes into its named layers, runs the scene transition,
// starts music and voice, hands name and text to its text window and waits
// for the reader. Its manager job turns the reader's input into requests.
// The game derives its own director from it and overrides some operations;
// every operation here is the base behaviour that the overrides call or
// keep. Main thread only; every wait pumps frames.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "director/DirectorSeams.h"
#include "director/PageText.h"
#include "director/PlaneInfo.h"
#include "director/VeskScMenuWindow.h"
#include "director/VeskScTextWindow.h"
#include "kernel/VeskJob.h"
#include "kernel/VeskTimeCounter.h"
#include "kernel/ref_ptr.h"
#include "scenario/IGScDirector.h"

struct IGBg;
struct IGCDBNode;
struct IGScPlayer;

class VeskScDirector : public VeskCountWord<VeskScDirector, IGScDirector> {
public:
    // The director's per-frame job: input actions become requests, and the
    // music goes down while a voice plays.
    class ManagerJob : public VeskJob {
    public:
        explicit ManagerJob(VeskScDirector* director);
        ~ManagerJob() override;
        void Run() override;
        // The director is going: the job no longer reaches it.
        void ForgetDirector() { m_director = nullptr; }
        int32_t GetRampPhase() const { return m_ramp->GetState(); }

    private:
        void PostActions(IGScPlayer* player);
        void DuckMusic();

        VeskScDirector* m_director;
        std::unique_ptr<VeskTimeCounter> m_ramp;
        int32_t m_savedVolume = 0;
        std::unique_ptr<VeskTimeCounter> m_wheel;
    };

    VeskScDirector();
    ~VeskScDirector() override;

    // IGScDirector.
    HRESULT Begin() override;
    HRESULT End() override;
    bool IsActive() override { return m_active != 0; }
    VeskSprite* GetBaseJob() override { return m_rootSprite.Get(); }
    HRESULT Attach(IGScPlayer* player) override;
    HRESULT Detach() override;
    HRESULT FillSaveData(IGCDBNode*) override { return S_OK; }
    VESK_SC_SEQ_RESULT ShowTextPage() override;
    HRESULT OnEnterLabel(const char*) override { return S_OK; }
    int32_t RunMenu(IGCDBNode* menu) override;
    HRESULT CheckPage(IGScPlayer* player, IGCDBNode* row, IGStream* errors) override;
    int32_t OnSequenceCommand(IGCDBNode*, bool) override { return 1; }
    // The engine's history screen, run until it has closed. 0.
    HRESULT OpenHistory(IGCDBNode* history, int32_t) override;
    HRESULT ShowPlanes(IGCDBNode* page) override;
    VeskScTextWindow* GetTextWindow() override { return m_textWindow.Get(); }
    VeskScMenuWindow* GetMenuWindow() override { return m_menuWindow.Get(); }
    IGScLayer* CreateLayer(const char* name, int32_t priority) override;
    HRESULT RemoveLayer(const char* name) override;
    IGScLayer* GetLayer(const char* name) override;
    int32_t GetLayerCount() override { return int32_t(m_layers.size()); }
    const char* GetLayerName(int32_t index) override;
    IGScLayer* GetLayerAt(int32_t index) override;
    HRESULT OnConfigChanged() override;
    HRESULT SetAbortFlag() override;
    HRESULT SetupTextStyles() override { return S_OK; }

    // Further virtual operations, in order.
    virtual HRESULT ApplyPlaneLayout(IGCDBNode* page, IGCDBNode* previous);
    virtual HRESULT SelectSceneFade(IGCDBNode* page, int32_t changeMask);
    virtual HRESULT ExecEffectCommand(IGCDBNode* command, IGCDBNode* page, bool checkOnly);
    virtual HRESULT RunPageEffects(IGCDBNode* page);
    virtual ref_ptr<VeskScEffect> CreateEffect(IGCDBNode* command);
    // "key=value" pairs joined by "&" into out (a later key wins); an empty
    // text gives none. 0x80004005 (reported) for a key without "=".
    virtual HRESULT ParseParamPairs(const char* text, std::map<std::string, std::string>* out);
    // A comma list (elements may be double-quoted) into out; an empty text
    // gives one empty element. 0x80004005 (reported) for an open quote.
    virtual HRESULT SplitParamList(const char* text, std::vector<std::string>* out);
    virtual ref_ptr<VeskSprite> LoadBgSprite(int32_t bg, int32_t blur);
    virtual ref_ptr<VeskSprite> LoadCgSprite(int32_t cg, bool markSeen, const char* postfix);
    virtual ref_ptr<VeskSprite> LoadStand(const char* name, const char* cloth, int32_t face, bool large, int32_t arg);
    virtual HRESULT CreateLayers();
    virtual HRESULT RemoveLayers();
    virtual VESK_SC_SEQ_RESULT OnWinHide(const char* name, const char* param, IGScPlayer* player);
    virtual VESK_SC_SEQ_RESULT OnQuit(const char* name, const char* param, IGScPlayer* player);
    virtual VESK_SC_SEQ_RESULT OnSkipToMenu(const char* name, const char* param, IGScPlayer* player);
    virtual VESK_SC_SEQ_RESULT OnAutoPlayBegin(const char* name, const char* param, IGScPlayer* player);
    virtual VESK_SC_SEQ_RESULT OnAutoPlayEnd(const char* name, const char* param, IGScPlayer* player);
    virtual VESK_SC_SEQ_RESULT OnAutoPlay(const char* name, const char* param, IGScPlayer* player);
    virtual VESK_SC_SEQ_RESULT OnHistory(const char* name, const char* param, IGScPlayer* player);
    virtual VESK_SC_SEQ_RESULT OnMute(const char* name, const char* param, IGScPlayer* player);

    // Outside the interface.
    HRESULT SetTextWindow(VeskScTextWindow* window);
    HRESULT SetMenuWindow(VeskScMenuWindow* window);
    HRESULT SetStandMng(IGScStandMng* manager);
    IGScPlayer* GetPlayer() { return m_player.Get(); }
    IGScVoiceMng* GetVoiceMng() { return m_voiceMng.Get(); }
    IGScMusicLevel* GetMusicMng() { return m_musicMng.Get(); }
    IGScStandMng* GetStandMng() { return m_standMng.Get(); }
    ManagerJob* GetManagerJob() { return m_managerJob.Get(); }
    int32_t GetSkipLevel();
    void ReportScriptError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    HRESULT SetLayer(const char* name, IGScLayer* layer, int32_t priority);
    // A weak reference that resolves while this director lives (the effect
    // jobs keep one).
    ref_ptr<VeskObject> GetLifeToken();
    // The running-effect record of id, or null (tests and "se_stop").
    VeskScEffect* GetRunningEffect(const std::string& id);

    // Page operations.
    void ReadPageFlow(IGCDBNode* page);
    HRESULT FadeTextWindow(bool hide, int32_t ms);
    int32_t GetAutoPlayTime(const char* text);
    void PlayPageMusic(IGCDBNode* page, IGCDBNode* previous);
    bool IsAnyLayerFading();
    void FinishLayerFades();

    // Plane operations.
    int32_t SetupPlanes(IGCDBNode* page, IGCDBNode* previous, int32_t fadeMs);
    int32_t HasPlaneChange(IGCDBNode* page, IGCDBNode* previous);
    ref_ptr<IGBg> LoadCg(int32_t cg, bool markSeen, const char* postfix);
    ref_ptr<IGBg> LoadBg(int32_t bg);

    // The page flow of the current page.
    const PageFlow& GetPageFlow() const { return m_flow; }

protected:
    // The band sprite of the zoom mode: 800 x 600, black bands at the top
    // and bottom 75 rows, transparent between.
    ref_ptr<VeskSprite> MakeBandSprite();

private:
    void RegisterRequests();
    void UnregisterRequests();
    void RefreshMenubar();
    void PlacePicture(VeskSprite* sprite, const PlaneInfo& info, float defZoom, bool isCg);
    void SetOverlay(IGCDBNode* page, const std::string& name, int32_t zoom, int32_t fadeMs);
    void RunMacroCommand(const std::string& label, const std::string& param);
    bool WithinContinualBound(const std::string& command, const std::string& id);
    // Room under bound for one more job of those made: the oldest fading
    // ones give way. False when the running ones fill it.
    bool MakeRoom(std::vector<ref_ptr<VeskScEffect>>& made, int32_t bound);
    float ReadDefZoom(const char* table, int32_t number);
    VESK_SC_SEQ_RESULT WaitPage(const std::string& text, bool& raised);

    uint8_t m_abort = 0;
    ref_ptr<IGScVoiceMng> m_voiceMng;
    ref_ptr<IGScMusicLevel> m_musicMng;
    ref_ptr<IGScStandMng> m_standMng;
    struct RunningEffect {
        ref_ptr<VeskScEffect> effect;
    };
    std::map<std::string, RunningEffect> m_effects;
    // Every distortion job and every looping sound's job made and not yet
    // ended, the fading ones too.
    std::vector<ref_ptr<VeskScEffect>> m_distortions;
    std::vector<ref_ptr<VeskScEffect>> m_loops;
    // The bounds of WithinContinualBound already reported on this page
    // (bit 0 distortions, bit 1 looping sounds).
    uint8_t m_boundsReported = 0;
    uint8_t m_active = 0;
    std::unique_ptr<VeskTimeCounter> m_pageTimer;
    ref_ptr<VeskSprite> m_rootSprite;
    ref_ptr<IGScPlayer> m_player;
    std::map<std::string, ref_ptr<IGScLayer>> m_layers;
    ref_ptr<VeskScTextWindow> m_textWindow;
    ref_ptr<VeskScMenuWindow> m_menuWindow;
    ref_ptr<ManagerJob> m_managerJob;
    PageFlow m_flow;
    ref_ptr<VeskObject> m_life{new VeskObject()};
};

// Layout of the four pages. Group boxes start at x 12 and are 264 wide;
// labels start at x 30; rows lie 18 units apart from 18 below the group's
// top; lists start at x 144 (114 wide), track bars at x 158 (90 wide)
// between their end labels.
#include "screens/ConfigDialogTemplates.h"

#include <string>
#include <vector>

#include "game/GameCast.h"
#include "platform/Controls.h"
#include "platform/Window.h"

namespace {

// The id of items the dialog never addresses (group boxes and labels); as a WORD it is the
// all-ones value.
constexpr WORD kNoId = 0xFFFF;
// Every item is a visible child of its page; Add joins these bits to each item's own style.
constexpr DWORD kItem = WS_CHILD | WS_VISIBLE;

// Appends items to one template's list in call order, so the tab order follows the order of the
// Build functions' lines. Each helper turns a row's label line y into the control's own top by a
// fixed offset.
class PageBuilder {
public:
    explicit PageBuilder(std::vector<DialogItemTemplate>& items) : m_items(items) {}

    void Group(const char* text, short y, short height)
    {
        // Every box spans x 12 to 276, the right edge from which Track places its high label.
        Add(WC_BUTTONA, text, BS_GROUPBOX, 12, y, 264, height, kNoId);
    }
    void Label(const std::string& text, short x, short y, short width, DWORD align = SS_LEFT)
    {
        Add(WC_STATICA, text, align, x, y, width, 8, kNoId);
    }
    // A drop-down list on a row (y: the row's label line); 80 units take the
    // dropped list.
    void List(WORD id, short x, short y, short width)
    {
        Add(WC_COMBOBOXA, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, x, short(y - 2), width, 80, id);
    }
    // A track bar with its end labels on a row.
    void Track(WORD id, short y, const char* low, short lowX, const char* high, short highX, DWORD style)
    {
        // The low label ends where the bar starts, right-aligned against it. With lowX 144 it is
        // 14 wide (144 to 158); with lowX 149 on the sound page it is 9 wide.
        Label(low, lowX, y, short(158 - lowX), SS_RIGHT);
        // The bar spans x 158 to 248 and starts 4 above the row. It is 14 high when TBS_NOTICKS is
        // set and 18 high with ticks.
        Add(TRACKBAR_CLASSA, "", style | WS_TABSTOP, 158, short(y - 4), 90, style & TBS_NOTICKS ? 14 : 18, id);
        // The high label runs to 4 short of the group's right edge at 276: highX 248 gives width
        // 24, and highX 250 gives 22.
        Label(high, highX, y, short(276 - 4 - highX));
    }
    void Check(WORD id, const char* text, short x, short y, short width)
    {
        Add(WC_BUTTONA, text, BS_AUTOCHECKBOX | WS_TABSTOP, x, short(y - 1), width, 10, id);
    }
    void Radio(WORD id, const char* text, short y, short width, DWORD extra)
    {
        Add(WC_BUTTONA, text, BS_AUTORADIOBUTTON | extra, 42, short(y - 1), width, 10, id);
    }
    void Button(WORD id, const char* text, short x, short y, short width, DWORD extra = 0)
    {
        // Push buttons and edit boxes are 14 high and start 3 above the row; check boxes and
        // radios are 10 high and start 1 above it.
        Add(WC_BUTTONA, text, BS_PUSHBUTTON | WS_TABSTOP | extra, x, short(y - 3), width, 14, id);
    }
    // An edit box that holds a folder's name: what the player types there
    // reaches the disk as typed (ES_OEMCONVERT, the style of boxes that
    // hold file names).
    void FolderEdit(WORD id, short x, short y, short width)
    {
        Add(WC_EDITA, "", ES_AUTOHSCROLL | ES_OEMCONVERT | WS_BORDER | WS_TABSTOP, x, short(y - 3), width, 14, id);
    }

private:
    void Add(const char* className, const std::string& text, DWORD style, short x, short y, short cx, short cy,
             WORD id)
    {
        DialogItemTemplate item;
        item.className = className;
        item.text = text;
        item.style = kItem | style;
        item.x = x;
        item.y = y;
        item.cx = cx;
        item.cy = cy;
        item.id = id;
        m_items.push_back(item);
    }

    std::vector<DialogItemTemplate>& m_items;
};

constexpr DWORD kBothWays = TBS_HORZ | TBS_BOTH | TBS_NOTICKS;

void BuildView(PageBuilder& p)
{
    // Each group's first row lies 18 below its top (7 gives 25), and the next group starts a
    // little after the box ends (7 + 36 = 43, next at 49).
    p.Group("画面表示", 7, 36);
    p.Label("スクリーンモード:", 30, 25, 110);
    p.List(1100, 144, 25, 114);

    p.Group("表示速度", 49, 54);
    p.Label("画面演出:", 30, 67, 110);
    p.List(1101, 144, 67, 114);
    p.Label("文字描画:", 30, 85, 110);
    p.List(1102, 144, 85, 114);

    p.Group("テキスト / フォント", 109, 78);
    p.Label("テキストウィンドウ濃度:", 30, 127, 110);
    p.Track(1103, 127, "薄い", 144, "濃い", 248, kBothWays);
    p.Label("本文で使用するフォント:", 30, 145, 110);
    p.List(1104, 144, 145, 114);
    p.Label("文字サイズ微調整:", 30, 165, 110);
    // The plain style: ticks below, the one at 0 set by the dialog.
    p.Track(1105, 165, "－", 144, "＋", 248, TBS_HORZ);
}

void BuildControl(PageBuilder& p)
{
    p.Group("シナリオ操作", 7, 54);
    p.Check(1200, "未読のテキストはスキップしない", 30, 25, 240);
    p.Label("オートプレイ時の改行待ち時間:", 30, 43, 110);
    p.Track(1201, 43, "短い", 144, "長い", 248, kBothWays);

    p.Group("シナリオログ", 67, 54);
    p.Check(1202, "画像も再現する", 30, 85, 240);
    p.Check(1203, "音声のあるページでは音声を自動的に再生する", 30, 103, 240);

    p.Group("マウス", 127, 90);
    p.Check(1204, "フォーカスの合ったボタンにマウスカーソルを自動的に移動する", 30, 145, 240);
    p.Label("マウスカーソルの自動消去時間:", 30, 163, 110);
    p.List(1205, 144, 163, 114);
    p.Label("マウス右ボタンカスタマイズ:", 30, 181, 110);
    p.List(1206, 144, 181, 114);
    p.Label("マウス中ボタンカスタマイズ:", 30, 199, 110);
    p.List(1207, 144, 199, 114);
}

void BuildSystem(PageBuilder& p)
{
    p.Group("パフォーマンス", 7, 36);
    p.Label("CPU使用率:", 30, 25, 110);
    p.List(1300, 144, 25, 114);

    p.Group("セーブ", 49, 128);
    p.Label("セーブデータ保存先:", 30, 67, 110);
    // One run of radio buttons, from 1303 to the browse button.
    p.Radio(1303, "マイドキュメント", 81, 200, WS_GROUP | WS_TABSTOP);
    p.Radio(1304, "[保存したゲーム]フォルダ", 95, 200, 0);
    p.Radio(1305, "フォルダを指定する", 109, 100, 0);
    // WS_GROUP on the button ends the radio run, so the arrow keys move only among 1303 to 1305.
    p.Button(1306, "参照...", 144, 109, 50, WS_GROUP);
    p.FolderEdit(1307, 30, 127, 228);
    p.Button(1308, "セーブデータのフォルダを開く", 144, 145, 126);
    p.Label("※保存先の変更を行っても、セーブデータは自動で移動されません。", 30, 163, 240);

    p.Group("スクリーンキャプチャ", 183, 36);
    p.Label("保存品質:", 30, 201, 62);
    p.List(1309, 96, 201, 72);
    p.Button(1310, "保存フォルダを開く", 174, 201, 96);
}

void BuildSound(PageBuilder& p)
{
    p.Group("音量調節", 7, 126);
    // The ids and labels of the four volume rows, laid out 18 apart from y 25: 25, 43, 61 and 79.
    const struct {
        WORD id;
        const char* label;
    } volumes[] = {
        {1400, "マスタボリューム:"},
        {1401, "音楽ボリューム:"},
        {1402, "効果音ボリューム:"},
        {1403, "音声ボリューム:"},
    };
    short y = 25;
    for (const auto& row : volumes) {
        p.Label(row.label, 30, y, 110);
        p.Track(row.id, y, "小", 149, "大", 250, kBothWays);
        y = short(y + 18);
    }
    // This row at 97 follows the fourth volume row (79 + 18). Its list starts at 156 to leave room
    // for the wider 122-unit label.
    p.Label("音声再生時に音楽の音量を下げる:", 30, 97, 122);
    p.List(1404, 156, 97, 102);
    p.Check(1420, "改ページ時にセリフの音声再生を停止する", 30, 115, 240);

    p.Group("キャラ別音声調節", 139, 90);
    const std::string names[4] = {std::string(kHeroineA) + ":", std::string(kHeroineB) + ":",
                                  std::string(kHeroineC) + ":", "その他:"};
    y = 157;
    for (WORD i = 0; i < 4; ++i) {
        p.Label(names[i], 30, y, 110);
        p.Track(WORD(1411 + i), y, "小", 149, "大", 250, kBothWays);
        y = short(y + 18);
    }
}

} // namespace

// Builds one page: its caption, style, font and size, then its items through that page's Build
// function. Both font sets share every item and place.
DialogTemplate MakeConfigPageTemplate(int32_t key, bool nt)
{
    static const char* const kTitles[4] = {"表示", "操作", "システム", "サウンド"};
    static const short kHeights[4] = {244, 255, 249, 244};
    DialogTemplate t;
    // Any key outside 0 to 3 builds the view page; for example, key 7 gives the view caption and
    // height 244.
    const int32_t k = key < 0 || key > 3 ? 0 : key;
    t.caption = kTitles[k];
    // DS_CONTROL with WS_CHILD makes the page a child control inside its host dialog. DS_SETFONT
    // makes the face and points set below take effect.
    t.style = WS_CHILD | DS_SETFONT | DS_CONTROL;
    t.face = nt ? "MS Shell Dlg" : "MS UI Gothic";
    t.points = nt ? 8 : 9;
    t.cx = 286;
    t.cy = kHeights[k];
    PageBuilder builder(t.items);
    switch (k) {
    case 0: BuildView(builder); break;
    case 1: BuildControl(builder); break;
    case 2: BuildSystem(builder); break;
    default: BuildSound(builder); break;
    }
    return t;
}

void RegisterConfigDialogTemplates()
{
    // Each page is registered under two ids; for example, key 2 (system) goes under 109 and 113,
    // so the ids do not follow key order.
    for (int32_t key = 0; key < 4; ++key) {
        RegisterDialogTemplate(kConfigTemplatesNt[key], MakeConfigPageTemplate(key, true));
        RegisterDialogTemplate(kConfigTemplatesOther[key], MakeConfigPageTemplate(key, false));
    }
}

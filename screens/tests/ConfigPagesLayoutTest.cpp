// The configuration pages as the window system shows them: every item at
// its template rectangle (dialog units turned into pixels by the page's
// font), every caption within its item on one line, and no two items
// overlapping that the template keeps apart. Runs on Qt's offscreen
// platform and again on a virtual X server (PagesUnderXvfb.sh), where the
// pages are shown for real.
#include <algorithm>

#include "platform/Clock.h"
#include "screens/ConfigDialogTemplates.h"
#include "screens/tests/ConfigDialogFixture.h"

namespace {

// A drop-down list's template height holds its dropped list; closed it is
// this tall (dialog units).
constexpr short kClosedListHeight = 14;

RECT UnitsOf(const DialogItemTemplate& item)
{
    const short height = item.className == WC_COMBOBOXA ? std::min(item.cy, kClosedListHeight) : item.cy;
    return RECT{item.x, item.y, item.x + item.cx, item.y + height};
}

bool Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

std::string Describe(const DialogItemTemplate& item)
{
    return item.className + " " + std::to_string(item.id) + " \"" + item.text + "\"";
}

// The item's rectangle in the page's client pixels.
RECT PlacedRect(HWND page, HWND item)
{
    RECT p{}, r{};
    GetWindowRect(page, &p);
    GetWindowRect(item, &r);
    return RECT{r.left - p.left, r.top - p.top, r.right - p.left, r.bottom - p.top};
}

// Checks a shown page against its template; items are found by id (the
// template given here has an id of its own on every item).
void CheckPage(HWND page, const DialogTemplate& t)
{
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(IsWindowVisible(page));
    std::vector<RECT> placed;
    for (const DialogItemTemplate& item : t.items) {
        SCOPED_TRACE(Describe(item));
        HWND hwnd = GetDlgItem(page, item.id);
        ASSERT_NE(hwnd, nullptr);
        const RECT expected = DialogUnitsToPixels(t, RECT{item.x, item.y, item.x + item.cx, item.y + item.cy});
        const RECT got = PlacedRect(page, hwnd);
        EXPECT_EQ(got.left, expected.left);
        EXPECT_EQ(got.top, expected.top);
        EXPECT_EQ(got.right, expected.right);
        EXPECT_EQ(got.bottom, expected.bottom);
        int needed = 0;
        int width = 0;
        if (MeasureItemCaptionForTesting(hwnd, &needed, &width)) {
            EXPECT_LE(needed, width) << "caption clipped";
        }
        RECT shown = got;
        shown.bottom = DialogUnitsToPixels(t, UnitsOf(item)).bottom;
        placed.push_back(shown);
    }
    // Items that the template keeps apart stay apart on the screen; a
    // group box only frames what lies inside it.
    for (size_t i = 0; i < t.items.size(); ++i) {
        for (size_t j = i + 1; j < t.items.size(); ++j) {
            const RECT a = UnitsOf(t.items[i]);
            const RECT b = UnitsOf(t.items[j]);
            if (Overlap(a, b)) {
                const bool framed = (t.items[i].style & BS_TYPEMASK) == BS_GROUPBOX && Inside(b, a);
                EXPECT_TRUE(framed) << Describe(t.items[i]) << " and " << Describe(t.items[j])
                                    << " overlap in the template";
                continue;
            }
            EXPECT_FALSE(Overlap(placed[i], placed[j])) << Describe(t.items[i]) << " and " << Describe(t.items[j]);
        }
    }
    // Everything lies on the page.
    const RECT all = DialogUnitsToPixels(t, RECT{0, 0, t.cx, t.cy});
    for (size_t i = 0; i < placed.size(); ++i)
        EXPECT_TRUE(Inside(placed[i], all)) << Describe(t.items[i]);
}

// The template with an id of its own on every item (statics and group
// boxes share one otherwise).
DialogTemplate WithOwnIds(DialogTemplate t)
{
    WORD next = 3000;
    for (DialogItemTemplate& item : t.items) {
        if (item.id == 0xFFFF)
            item.id = next++;
    }
    return t;
}

INT_PTR PlainPageProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

void Settle(HWND sheet)
{
    for (int round = 0; round < 20; ++round) {
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            const LPARAM token = PointerToLParam(&msg);
            const bool taken = IsWindow(sheet) && SendMessageA(sheet, PSM_ISDIALOGMESSAGE, 0, token);
            ReleasePointerLParam(token);
            if (!taken) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        Sleep(5);
    }
}

class ConfigPagesLayoutTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!PlatformHasDisplay())
            GTEST_SKIP() << "no display and no offscreen Qt platform";
    }
};

} // namespace

TEST_P(ConfigPagesLayoutTest, EveryPageShowsItsItemsWhereTheTemplateSays)
{
    const bool nt = GetParam();
    DialogTemplate pages[4];
    static const char* const kTitles[4] = {"表示", "操作", "システム", "サウンド"};
    PROPSHEETPAGEA records[4];
    for (int32_t key = 0; key < 4; ++key) {
        pages[key] = WithOwnIds(MakeConfigPageTemplate(key, nt));
        RegisterDialogTemplate(WORD(5100 + key), pages[key]);
        records[key] = PROPSHEETPAGEA{48, PSP_USETITLE, nullptr, MAKEINTRESOURCEA(5100 + key), kTitles[key],
                                      PlainPageProc, key};
    }
    PROPSHEETHEADERA header{PROPSHEETHEADERA_V2_SIZE, PSH_MODELESS, nullptr, nullptr, "設定", 4, 0, records};
    const INT_PTR made = PropertySheetA(&header);
    ASSERT_NE(made, -1);
    HWND sheet = reinterpret_cast<HWND>(made);
    for (int32_t key = 0; key < 4; ++key) {
        SCOPED_TRACE(kTitles[key]);
        SendMessageA(sheet, PSM_SETCURSEL, WPARAM(key), 0);
        Settle(sheet);
        CheckPage(PropSheetCurrentPage(sheet), pages[key]);
    }
    DestroyWindow(sheet);
}

INSTANTIATE_TEST_SUITE_P(BothTemplateSets, ConfigPagesLayoutTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("ShellDlg8") : std::string("UiGothic9");
                         });

TEST_F(ConfigDialogTest, TheDialogsPagesHoldTheTemplatesControls)
{
    // The dialog picks the set this system asks for (NT here); its controls
    // sit where that set puts them.
    std::vector<std::function<void()>> steps;
    for (int32_t key = 0; key < 4; ++key) {
        steps.push_back([this, key] {
            ShowPageNow(key);
            const DialogTemplate t = MakeConfigPageTemplate(key, true);
            for (const DialogItemTemplate& item : t.items) {
                if (item.id == 0xFFFF)
                    continue;
                SCOPED_TRACE(Describe(item));
                HWND hwnd = Item(key, item.id);
                ASSERT_NE(hwnd, nullptr);
                const RECT expected =
                    DialogUnitsToPixels(t, RECT{item.x, item.y, item.x + item.cx, item.y + item.cy});
                const RECT got = PlacedRect(Page(key), hwnd);
                EXPECT_EQ(got.left, expected.left);
                EXPECT_EQ(got.top, expected.top);
                EXPECT_EQ(got.right, expected.right);
                EXPECT_EQ(got.bottom, expected.bottom);
            }
        });
    }
    steps.push_back([this] { Press(IDCANCEL); });
    Run(nullptr, steps);
}

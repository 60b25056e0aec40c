// The pure parts of display mode switching and window fitting.
#include "graphics/DisplayMode.h"

#include <cstddef>
#include <cstdint>

namespace {

// Score of a screen mode's depth for a requested depth; -1: no candidate.
int DepthScore(int requested, int modeDepth)
{
    if (requested != 16 && requested != 24 && requested != 32)
        return 0;
    static const int kScores[3][3] = {
        // mode 16, 24, 32
        {3, 1, 2}, // requested 16
        {1, 3, 2}, // requested 24
        {1, 2, 3}, // requested 32
    };
    int column;
    switch (modeDepth) {
    case 16: column = 0; break;
    case 24: column = 1; break;
    case 32: column = 2; break;
    default: return -1;
    }
    const int row = requested == 16 ? 0 : requested == 24 ? 1 : 2;
    return kScores[row][column];
}

} // namespace

int ChooseScreenMode(const std::vector<ScreenModeEntry>& modes, int width, int height, int depth)
{
    int chosen = -1;
    int64_t chosenSurplus = 0;
    int chosenScore = 0;
    for (size_t i = 0; i < modes.size(); ++i) {
        const ScreenModeEntry& m = modes[i];
        if (m.depth <= 8 || m.width < width || m.height < height)
            continue;
        const int score = DepthScore(depth, m.depth);
        if (score < 0)
            continue;
        const int64_t surplus = int64_t(m.width) * m.height - int64_t(width) * height;
        if (chosen < 0 || (surplus <= chosenSurplus && score > chosenScore)) {
            chosen = int(i);
            chosenSurplus = surplus;
            chosenScore = score;
        }
    }
    return chosen;
}

RECT LetterboxRect(int width, int height, int clientWidth, int clientHeight, int menuOffset)
{
    const int W = clientWidth;
    const int H = clientHeight + menuOffset;
    if (width <= 0 || height <= 0)
        return {0, 0, W, H - menuOffset};
    const int vw = int(int64_t(width) * H / height);
    const int vh = int(int64_t(height) * W / width);
    int pw, ph;
    if (W > vw) {
        pw = vw;
        ph = H;
    } else {
        pw = W;
        ph = vh;
    }
    RECT r;
    r.left = (W - pw) / 2;
    r.right = r.left + pw;
    r.top = (H - ph) / 2;
    r.bottom = r.top - menuOffset + ph;
    return r;
}

SIZE ShrinkToProportions(int width, int height, int clientWidth, int clientHeight)
{
    const int cw = clientWidth;
    const int ch = clientHeight;
    if (double(width) / double(height) > double(cw) / double(ch))
        return {cw, int32_t(double(cw) * height / width)};
    return {int32_t(double(ch) * width / height), ch};
}

void FitSizingRect(RECT* rect, int edge, int fw, int fh, int w, int h, const RECT& screen)
{
    if (w <= 0 || h <= 0)
        return;
    // WMSZ_: 1 left, 2 right, 3 top, 4 top-left, 5 top-right, 6 bottom,
    // 7 bottom-left, 8 bottom-right.
    const bool vertical = edge == 3 || edge == 6;
    int e, g;
    if (!vertical) {
        e = (rect->right - rect->left) - fw;
        while (e > 0 && (int64_t(e) * h) % w != 0)
            --e;
        g = int(int64_t(e) * h / w);
    } else {
        e = (rect->bottom - rect->top) - fh;
        while (e > 0 && (int64_t(e) * w) % h != 0)
            --e;
        g = int(int64_t(e) * w / h);
    }
    RECT& r = *rect;
    switch (edge) {
    case 1: r.left = r.right - e - fw; r.bottom = r.top + g + fh; break;
    case 2: r.right = r.left + e + fw; r.bottom = r.top + g + fh; break;
    case 3: r.top = r.bottom - e - fh; r.right = r.left + g + fw; break;
    case 6: r.bottom = r.top + e + fh; r.right = r.left + g + fw; break;
    case 4: r.left = r.right - e - fw; r.top = r.bottom - g - fh; break;
    case 5: r.right = r.left + e + fw; r.top = r.bottom - g - fh; break;
    case 7: r.left = r.right - e - fw; r.bottom = r.top + g + fh; break;
    case 8: r.right = r.left + e + fw; r.bottom = r.top + g + fh; break;
    default: return;
    }
    // Moved, not resized, to stay reachable on the virtual screen.
    int dx = 0, dy = 0;
    if (r.left < screen.left)
        dx = screen.left - r.left;
    else if (r.left > screen.right - 20)
        dx = (screen.right - 20) - r.left;
    if (r.top < screen.top + 5)
        dy = (screen.top + 5) - r.top;
    else if (r.top > screen.bottom - 20)
        dy = (screen.bottom - 20) - r.top;
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

/*
 * Pure arithmetic for the choice menu: a column's top and step from item count and heights, eased
 * y and alpha for the open and close effects, and a state-picture fallback.
 */
#include "game/MenuLayout.h"

#include "kernel/VeskEasing.h"

MenuColumn MenuColumnLayout(int32_t count, int32_t itemHeight, int32_t textWindowHeight)
{
    const int32_t n = count > 0 ? count : 1;
    const int32_t space = static_cast<int32_t>((600 - textWindowHeight) * 0.8 - itemHeight);
    const int32_t wide = static_cast<int32_t>(1.6 * itemHeight);
    MenuColumn column;
    // Example: 3 items of 40 above a 200-high window give space 280 and 280/3=93, which is at
    // least 64, so step 64 and top (600-192)/2=204; a negative space also takes the wide step.
    column.step = (space < 0 || space / n >= 1.6 * itemHeight) ? wide : space / n;
    column.top = (600 - n * column.step) / 2;
    return column;
}

int32_t MenuOpenY(int32_t target, int32_t t)
{
    if (target == 0 || t < 0)
        return 0;
    if (t >= 500)
        return target;
    // d runs from -1 to 0, so 1 - d² eases out: at t 250 the item stands at 0.75 of target.
    const float d = (t - 500) / 500.0f;
    const float e = 1.0f - d * d;
    return static_cast<int32_t>(target * e);
}

uint8_t MenuOpenAlpha(int32_t t)
{
    return EaseByte(1, 500, t, 0, 255);
}

int32_t MenuCloseY(int32_t target, int32_t t)
{
    if (target == -100 || t < 0)
        return target;
    if (t >= 1200)
        return -100;
    const float d = (t - 1200) / 1200.0f;
    const float c = 1.0f - d * d;
    return static_cast<int32_t>((1.0f - c) * target - 100.0f * c);
}

uint8_t MenuCloseAlpha(int32_t t)
{
    if (t < 0)
        return 255;
    if (t >= 1200)
        return 0;
    const float d = (t - 1200) / 1200.0f;
    const float c = 1.0f - d * d;
    return static_cast<uint8_t>((1.0f - c) * 255.0f);
}

int32_t MenuStatePicture(int32_t state, int32_t count)
{
    static const int32_t kFallback[5] = {0, 1, 0, 1, 0};
    if (state < 0 || state > 4)
        return -1;
    if (state < count)
        return state;
    const int32_t fallback = kFallback[state];
    return fallback < count ? fallback : -1;
}

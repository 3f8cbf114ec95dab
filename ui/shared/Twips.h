// Window geometry is given in twips; at 96 dpi a pixel is 15 twips. Qt's
// high-DPI scaling takes these device-independent pixels to the screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tw::ui {

constexpr int twips(int t)
{
    // Round half away from zero; twips are never negative here.
    return (t * 2 + 15) / 30;
}

inline QPoint twipsPoint(int left, int top) { return {twips(left), twips(top)}; }
inline QSize twipsSize(int width, int height) { return {twips(width), twips(height)}; }
inline QRect twipsRect(int left, int top, int width, int height)
{
    return {twipsPoint(left, top), twipsSize(width, height)};
}

} // namespace tw::ui

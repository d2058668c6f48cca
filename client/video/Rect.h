#pragma once

#include <algorithm>
#include <cstdint>

// A rectangle in pixels: left and top inside, right and bottom just outside.
struct CRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

    constexpr int32_t Width() const { return right - left; }
    constexpr int32_t Height() const { return bottom - top; }
    constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }

    // Right and bottom edges are outside, as everywhere in the drawing code.
    constexpr bool PtInRect(int32_t x, int32_t y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }

    constexpr void InflateRect(int32_t by) {
        left -= by;
        top -= by;
        right += by;
        bottom += by;
    }

    // The smallest rectangle holding both; an empty one adds nothing.
    static constexpr CRect Union(const CRect& a, const CRect& b) {
        if (a.IsRectEmpty()) {
            return b.IsRectEmpty() ? CRect{} : b;
        }
        if (b.IsRectEmpty()) {
            return a;
        }
        return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
    }

    constexpr bool operator==(const CRect&) const = default;
};

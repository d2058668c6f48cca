/*
 * Groups nearby motion rectangles in two passes: a first sweep adds each one to the first result
 * it touches, then a loop joins results that have grown together.
 */
#include "client/video/MergeMotionRects.h"

#include <utility>

// Only b's corners are tested, so the answer can depend on the argument order when one rectangle
// encloses the other. The second pass therefore tries each pair both ways round.
bool RectsTouch(const CRect& a, const CRect& b) {
    CRect ia = a;
    CRect ib = b;
    ia.InflateRect(4);
    ib.InflateRect(4);
    return ia.PtInRect(ib.right, ib.bottom) || ia.PtInRect(ib.left, ib.bottom) ||
           ia.PtInRect(ib.right, ib.top) || ia.PtInRect(ib.left, ib.top);
}

void MergeMotionRects(std::vector<CRect>& rects) {
    std::vector<CRect> pending = std::move(rects);
    rects.clear();
    for (const CRect& t : pending) {
        bool merged = false;
        for (CRect& m : rects) {
            if (RectsTouch(t, m)) {
                m = CRect::Union(m, t);
                merged = true;
                break;
            }
        }
        if (!merged) {
            rects.push_back(t);
        }
    }

    bool again = true;
    while (again) {
        again = false;
        for (size_t i = 0; i < rects.size() && !again; ++i) {
            for (size_t j = 0; j < rects.size(); ++j) {
                if (j != i && RectsTouch(rects[i], rects[j])) {
                    rects[i] = CRect::Union(rects[i], rects[j]);
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    // Starts over, because the erase shifts the indexes and the larger union may
                    // now touch rectangles already passed.
                    again = true;
                    break;
                }
            }
        }
    }
}

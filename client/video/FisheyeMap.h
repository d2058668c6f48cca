#pragma once

#include "client/video/BitmapInfoHeader.h"

#include <cstdint>
#include <span>
#include <vector>

// The lens of an equidistant fisheye: its 180-degree circle is the ellipse of
// `centerX`/`centerY` (top-down picture pixels) and half axes `sizeX`/`sizeY`.
// A ceiling lens looks straight down, a wall lens straight ahead.
struct FisheyeLens {
    double centerX = 0.0;
    double centerY = 0.0;
    double sizeX = 0.0;
    double sizeY = 0.0;
    bool ceiling = false;

    bool operator==(const FisheyeLens&) const = default;
};

// The rectified view: pan and tilt in degrees (tilt above the horizon is
// positive, pan turns to the right), zoom the magnification of a 90-degree
// horizontal field of view.
struct FisheyeView {
    double pan = 0.0;
    double tilt = 0.0;
    double zoom = 1.0;

    bool operator==(const FisheyeView&) const = default;
};

// For each pixel of a rectified picture, where it lies in the fisheye picture:
// the bilinear source of every output pixel, worked out once for a lens, a view
// and two picture sizes and then applied to every frame.
class FisheyeMap {
public:
    // Rebuilds the table; sizes must be positive (the caller checks them).
    void Build(const FisheyeLens& lens, const FisheyeView& view, int32_t inWidth, int32_t inHeight,
               int32_t outWidth, int32_t outHeight);
    // Fills `out` (outWidth x outHeight, bottom-up BGR24) from `in` (inWidth x
    // inHeight, bottom-up BGR24). Both spans must hold those sizes; points
    // outside the lens circle are black.
    void Apply(std::span<const uint8_t> in, std::span<uint8_t> out) const;

    // Where the output pixel (x, y), top-down, lies in the source picture
    // (top-down, pixel centres); false when it lies outside the lens circle.
    static bool SourcePoint(const FisheyeLens& lens, const FisheyeView& view, int32_t outWidth,
                            int32_t outHeight, double x, double y, double& sourceX, double& sourceY);

private:
    struct Sample {
        uint32_t offset; // byte offset of the upper-left of the four source pixels
        uint8_t weightX; // 0..128: share of the right-hand pixels
        uint8_t weightY; // 0..128: share of the lower pixels
        uint8_t inside;  // 0: black
        uint8_t pad;
    };
    std::vector<Sample> m_samples;
    int64_t m_stepX = 3;
    int64_t m_stepY = 0; // from a source row to the one below it (bottom-up: back one row)
};

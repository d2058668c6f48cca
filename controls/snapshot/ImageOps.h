#pragma once

#include <QImage>

// The editor's picture operations, with formulas of our own. Each takes a
// picture and returns the changed copy; an amount of 0 returns the picture
// unchanged. Amounts come as the editor hands them (ten times the dialog's
// value); samples are 8-bit and every result is clamped to 0..255.
namespace kxsnap::ops {

// Brightness: every sample + amount * 255 / 1000 (amount -1000..1000).
QImage ChangeIntensity(const QImage& image, int amount);
// Contrast around the middle grey: 128 + (s - 128) * (1000 + amount) / 1000
// (amount -1000..1000: -1000 gives flat grey, 1000 doubles the spread).
QImage ChangeContrast(const QImage& image, int amount);
// Gamma (100 = 1.00, 1..400): s = 255 * (s / 255) ^ (100 / gamma).
QImage GammaCorrect(const QImage& image, int gamma);
// Saturation in HSL: S * (1000 + amount) / 1000, clamped (amount -1000..1000).
QImage ChangeSaturation(const QImage& image, int amount);
// Hue in HSL: H + amount / 10 degrees, around the circle (amount -3600..3600).
QImage ChangeHue(const QImage& image, int amount);
// Unsharp mask: s + (s - box blur 3x3 of s) * amount / 1000; negative amounts
// blur (amount -1000..1000).
QImage Sharpen(const QImage& image, int amount);
// Contrast around the picture's mean luma (from its histogram):
// mean + (s - mean) * (1000 + amount) / 1000.
QImage HistoContrast(const QImage& image, int amount);
// Histogram equalisation of each channel: every sample becomes its
// channel's cumulative share * 255.
QImage HistoEqualize(const QImage& image);
// Grey by Rec. 601 luma: Y = 0.299 R + 0.587 G + 0.114 B, 8 bits per pixel.
QImage GrayScale(const QImage& image);
// Every pixel has R = G = B.
bool IsGrayScale(const QImage& image);
// Colour resolution: 8 bits (a palette of 256 colours), 16 bits (5-6-5) or
// 24 bits.
QImage ColorRes(const QImage& image, int bitsPerPixel);
// The depth the editor reports: 8, 16 or 24.
int BitsPerPixel(const QImage& image);
// Edge enhancement: the edges a Laplacian finds (4-neighbour, absolute),
// added onto the picture.
QImage EdgeEnhance(const QImage& image);

} // namespace kxsnap::ops

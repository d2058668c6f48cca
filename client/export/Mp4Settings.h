#pragma once

#include "client/video/BitmapInfoHeader.h"

#include <cstdint>

// Picture size and bit rate of an MP4 export from the save dialog's choices.

// The save dialogs' size choices: 320, 352, 640 and 704 wide.
inline constexpr int kMp4SizeChoices = 4;

struct Mp4VideoSize {
    int width = 0;
    int height = 0;
};

// With a first picture: the width of the choice and the picture's proportions
// (half-height field pictures, 2.39:1 and wider, get their height doubled);
// without one: the fixed size of the choice. Heights are even.
Mp4VideoSize Mp4OutputSize(int sizeChoice, const BITMAPINFOHEADER* firstPicture);
int64_t Mp4BitRate(int qualityChoice);

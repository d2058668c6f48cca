#include "client/video/CameraFrame.h"
#include "client/video/PTZCmd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// Catches Clear freeing a compressed frame the record does not own (a double
// free under the sanitizer) or leaking the ones it does own.
TEST(CameraFrameTest, ClearFreesOnlyWhatItOwns) {
    auto* borrowed = static_cast<uint8_t*>(std::calloc(64, 1));
    {
        tagCameraFrame frame;
        frame.bNewFrame = true; // new, but borrowed: newness is not ownership
        frame.bOwnsCompressed = false;
        frame.bRepeated = true;
        frame.pCompressed = borrowed;
        frame.pHeader = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER)));
        frame.pPixels = static_cast<uint8_t*>(std::calloc(16, 1));
        frame.pCompressedHeader = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER)));
        frame.pMotion = static_cast<uint8_t*>(std::calloc(4 + 16, 1));
        frame.nMotionSize = 20;
        frame.dwFlags = tagCameraFrame::kFlagFramePresent | tagCameraFrame::kFlagKeyFrame;
        frame.Clear();
        EXPECT_EQ(frame.pCompressed, nullptr);
        EXPECT_EQ(frame.pPixels, nullptr);
        EXPECT_EQ(frame.pHeader, nullptr);
        EXPECT_EQ(frame.pCompressedHeader, nullptr);
        EXPECT_EQ(frame.pMotion, nullptr);
        EXPECT_EQ(frame.nMotionSize, 0u);
        EXPECT_EQ(frame.dwFlags, 0u);
        EXPECT_FALSE(frame.bRepeated);
        frame.Clear(); // a second Clear finds only null pointers

        frame.bOwnsCompressed = true;
        frame.pCompressed = static_cast<uint8_t*>(std::calloc(32, 1));
    }                // the destructor frees the owned frame; the leak checker would see it otherwise
    borrowed[0] = 1; // still ours
    std::free(borrowed);
}

// Catches a missing terminator or a crash on an empty or missing text.
TEST(PTZCmdTest, KeepsItsOwnCopyOfTheText) {
    char text[] = "preset 3";
    CPTZCmd cmd(17, 2, text);
    text[0] = 'X';
    EXPECT_EQ(cmd.m_nCmd, 17u);
    EXPECT_EQ(cmd.m_nID, 2u);
    EXPECT_STREQ(cmd.m_pszData.get(), "preset 3");

    for (const char* empty : {"", static_cast<const char*>(nullptr)}) {
        CPTZCmd none(1, 0, empty);
        ASSERT_NE(none.m_pszData, nullptr);
        EXPECT_EQ(none.m_pszData[0], '\0');
    }
}

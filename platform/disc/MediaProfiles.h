#pragma once

namespace plat::disc {

// The MMC profile that libburn reports for a drive's current medium, mapped
// to the physical media type numbers the disc pages use (1 "CD-ROM or
// CD-R/RW", 2 CD-R, 3 CD-RW, 4 DVD-ROM, 5 DVD-RAM, 6 DVD+R, 7 DVD+RW,
// 8 DVD+R DL, 9 DVD-R, 10 DVD-RW, 11 DVD-R DL, 12 random-access writes,
// 13 DVD+RW DL, 14-16 HD DVD, 17 BD-ROM, 18 BD-R, 19 BD-RE). 0 is unknown.
// libburn's "stdio file" pseudo drive (profile 0xFFFF) writes at random
// positions like a hard disk, so it is 12.
int MediaTypeOfProfile(int profile);

inline constexpr int kStdioProfile = 0xFFFF;

} // namespace plat::disc

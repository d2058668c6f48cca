#include "platform/disc/MediaProfiles.h"

namespace plat::disc {

int MediaTypeOfProfile(int profile)
{
    switch (profile) {
    case 0x08: return 1;  // CD-ROM
    case 0x09: return 2;  // CD-R
    case 0x0A: return 3;  // CD-RW
    case 0x10: return 4;  // DVD-ROM
    case 0x12: return 5;  // DVD-RAM
    case 0x1B: return 6;  // DVD+R
    case 0x1A: return 7;  // DVD+RW
    case 0x2B: return 8;  // DVD+R dual layer
    case 0x11: return 9;  // DVD-R sequential
    case 0x13:            // DVD-RW restricted overwrite
    case 0x14: return 10; // DVD-RW sequential
    case 0x15:            // DVD-R dual layer sequential
    case 0x16: return 11; // DVD-R dual layer jump
    case kStdioProfile: return 12;
    case 0x2A: return 13; // DVD+RW dual layer
    case 0x50: return 14; // HD DVD-ROM
    case 0x51: return 15; // HD DVD-R
    case 0x52: return 16; // HD DVD-RAM
    case 0x40: return 17; // BD-ROM
    case 0x41:            // BD-R sequential
    case 0x42: return 18; // BD-R random
    case 0x43: return 19; // BD-RE
    default: return 0;
    }
}

} // namespace plat::disc

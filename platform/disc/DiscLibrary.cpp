#include "platform/disc/DiscLibrary.h"

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <mutex>

using namespace burn;

namespace plat::disc {

bool EnsureDiscLibraries(std::string* error)
{
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        if (burn_initialize() != 1) {
            failure = "libburn could not be initialised";
            return;
        }
        burn_msgs_set_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"),
                                 const_cast<char*>("kx-disc: "));
        // Problems are queued (a write reads them back), never printed.
        // A real drive is opened exclusively and a busy one is refused at once
        // instead of being waited for.
        burn_preset_device_open(1, 0, 1);
        if (iso_init() < 0) {
            failure = "libisofs could not be initialised";
            return;
        }
        iso_set_msgs_severities(const_cast<char*>("NEVER"), const_cast<char*>("NEVER"),
                                const_cast<char*>("kx-disc: "));
    });
    if (!failure.empty() && error)
        *error = failure;
    return failure.empty();
}

} // namespace plat::disc

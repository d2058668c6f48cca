#pragma once

#include <string>

namespace plat::disc {

// Starts libburn and libisofs once per process (thread-safe; later calls only
// report the first outcome). The libraries' own messages are kept quiet: they
// reach the caller as result texts instead. False with a reason when either
// library cannot start.
bool EnsureDiscLibraries(std::string* error = nullptr);

} // namespace plat::disc

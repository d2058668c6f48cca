#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

namespace plat {

// Starts a program from bytes held in memory: they go into a sealed
// anonymous file (no later write can change them), which a child process
// executes directly, without a shell and without a path another user could
// swap. The child gets no arguments but its name and this environment.
// Returns the child's id, or -1 when it could not be started.
pid_t StartSealedProgram(std::span<const uint8_t> program, const std::string& name);

} // namespace plat

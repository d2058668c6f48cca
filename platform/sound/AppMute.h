#pragma once

namespace plat {

// The program's own mute: while it is on, every wave-out device of this process
// plays silence. Muting the program never touches the machine's mixer, so other
// programs keep their sound and nothing stays muted after the program ends.
void SetAppMute(bool muted);
bool IsAppMuted();

} // namespace plat

#include "kxaudio/Library.h"

// Load and unload of the shared library. The unload function runs at dlclose
// before the library's static objects are destroyed, so the board can still use
// everything while it stops its capture thread.
__attribute__((constructor)) static void KXAudioLoad() {
    kxaudio::LoadLibraryState();
}

__attribute__((destructor)) static void KXAudioUnload() {
    kxaudio::UnloadLibraryState();
}

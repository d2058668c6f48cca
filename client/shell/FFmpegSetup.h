#pragma once

// FFmpeg needs no registration and no lock manager any more; what remains of
// its start-up is the log callback, which keeps FFmpeg's messages off the
// console: they appear nowhere.
void InstallFFmpegLogCallback();

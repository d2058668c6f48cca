/*
 * Hands FFmpeg's log output to a callback that formats each message and discards it.
 */
#include "client/shell/FFmpegSetup.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>

namespace {

// FFmpeg keeps here, from one call to the next, whether the coming text starts a line and needs
// its prefix.
int g_printPrefix = 1;

void FFmpegLogCallback(void* context, int level, const char* format, va_list args) {
    char line[2048];
    av_log_format_line(context, level, format, args, line, sizeof line, &g_printPrefix);
    // The line is dropped on purpose.
}

} // namespace

void InstallFFmpegLogCallback() {
    av_log_set_callback(FFmpegLogCallback);
}

// A program that installs the crash report and then faults in the way its
// argument names, so that tests can read the report it leaves.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "client/core/ExceptionHandler.h"
#include "client/core/LogFile.h"
#include "platform/sync/Thread.h"

// Exported (the program links with -rdynamic) so the report can name them.
__attribute__((noinline, no_sanitize("null"))) int CrashByNullPointer(volatile int* pointer) {
    return *pointer;
}

__attribute__((noinline, no_sanitize("integer-divide-by-zero"))) int CrashByIntegerDivide(int divisor) {
    volatile int dividend = 7;
    volatile int by = divisor;
    return dividend / by;
}

__attribute__((noinline)) void CrashByIllegalInstruction() {
    __builtin_trap();
}

__attribute__((noinline)) int CrashByStackOverflow(int depth) {
    volatile char block[4096];
    block[0] = static_cast<char>(depth);
    if (depth < 0) {
        return 0;
    }
    return CrashByStackOverflow(depth + 1) + block[0];
}

// Each level keeps a frame of its own (the volatile read after the call
// stops the recursion from becoming a loop).
__attribute__((noinline, noipa)) int CrashThroughChain(int depth) {
    volatile int level = depth;
    const int result = depth == 0 ? CrashByNullPointer(nullptr) : CrashThroughChain(depth - 1);
    return result + level;
}

namespace {

std::atomic<int> g_ready{0};

void FaultTogether() {
    g_ready.fetch_add(1);
    while (g_ready.load() < 2) {
    }
    CrashByNullPointer(nullptr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s null|divide|illegal|overflow|threadoverflow|abort|twice|nosymbols|none\n", argv[0]);
        return 2;
    }
    const char* mode = argv[1];
    CExceptionHandler handler;
    if (strcmp(mode, "null") == 0) {
        CrashByNullPointer(nullptr);
    } else if (strcmp(mode, "divide") == 0) {
        CrashByIntegerDivide(0);
    } else if (strcmp(mode, "illegal") == 0) {
        CrashByIllegalInstruction();
    } else if (strcmp(mode, "overflow") == 0) {
        CrashByStackOverflow(0);
    } else if (strcmp(mode, "threadoverflow") == 0) {
        plat::Thread worker;
        worker.Start([] { CrashByStackOverflow(0); });
        worker.Join();
    } else if (strcmp(mode, "abort") == 0) {
        abort();
    } else if (strcmp(mode, "twice") == 0) {
        std::thread other(FaultTogether);
        FaultTogether();
        other.join();
    } else if (strcmp(mode, "nosymbols") == 0) {
        CExceptionHandler::SetSymbolsAvailable(false);
        CrashThroughChain(3);
    } else if (strcmp(mode, "none") == 0) {
        g_ExceptionsLog.WriteEx(0xFF, "no fault\n");
        return 0;
    }
    return 1;
}

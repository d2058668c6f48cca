#pragma once

#include <cstddef>
#include <cstdint>

// Writes one crash report into the exceptions log when the process faults
// (invalid memory access, bus error, arithmetic fault, illegal instruction,
// trap, abort), in any thread, then lets the process end. A program keeps
// one instance, g_ExceptionHandler, for its whole life, defined as a global
// of its own (the logs are constructed before any such global). Programs link
// with exported symbols (-rdynamic) so that the stack names their functions.
// The alternate signal stack installed here is the installing thread's; the
// threads the program makes (plat::Thread, the capture thread) each get one
// of their own (plat::AltSignalStack), so a stack overflow in any of them is
// reported too.
//
// The report is written from the signal handler, so everything it does there
// is async-signal-safe: the log's folder is opened at installation, the file
// is opened with openat(2) and appended with write(2) from a static buffer;
// no allocation and no locks of its own (the log object's lock and stdio are
// not safe there). Module look-up (dladdr) and unwinding read the loader's
// tables, as crash handlers commonly do; both are prepared at installation.
class CExceptionHandler {
public:
    CExceptionHandler();
    virtual ~CExceptionHandler();

    CExceptionHandler(const CExceptionHandler&) = delete;
    CExceptionHandler& operator=(const CExceptionHandler&) = delete;

    // The report's name of an exception code; "" when the code has none.
    static const char* ExceptionCodeName(uint32_t code);

    // The exception code that stands for a fault signal. An invalid access
    // close to the faulting thread's stack pointer is a stack overflow.
    static uint32_t ExceptionCodeFromSignal(int signalNumber, int signalCode, uintptr_t faultAddress,
                                            uintptr_t stackPointer);

    // Module file of a code address, the number of its loadable segment
    // (counted from 1) and the offset inside that segment.
    static bool ResolveCodeAddress(uintptr_t address, char* moduleName, size_t moduleNameSize,
                                   uint32_t* section, uintptr_t* offset);

    // Whether the call stack is written with symbols (unwinder) or as the
    // frame-pointer chain. Decided at installation; diagnosis runs may force
    // the frame chain.
    static void SetSymbolsAvailable(bool available);
};

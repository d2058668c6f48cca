#pragma once

#include <cstdint>

// Every wait of a modem line in one place, so tests can shorten them.
struct ModemTimings {
    // Dialling: a first short look at the stop event, then one poll of the
    // modem's answer a second, the pause before a redial, and the polls after
    // which a dial gives up (counted across redials).
    uint32_t dialFirstWaitMs = 10;
    uint32_t dialPollMs = 1000;
    uint32_t redialPauseMs = 5000;
    int maxDialPolls = 90;
    // How long one read of the modem's answer or of frame bytes may take.
    uint32_t answerReadMs = 500;
    uint32_t frameReadMs = 1000;
    // A frame whose bytes stop coming: sleeps of this length, and how many
    // before the line is given up (30 s).
    uint32_t stallSleepMs = 200;
    int stallSleeps = 150;
    // A write that finds no room for this long fails.
    uint32_t writeTimeoutMs = 30000;
    // The line watcher's look at carrier and received bytes, and its look
    // whether the dial has ended before it stops.
    uint32_t lineWatchMs = 50;
    uint32_t dialEndPollMs = 20;
    // Testing for a modem: the write of "AT", the polls of the answer and
    // the read of it.
    uint32_t testWriteMs = 2500;
    uint32_t testPollMs = 1000;
    int testPolls = 5;
    uint32_t testReadMs = 1000;
    // Closing a port leaves the modem this long to hang up.
    uint32_t closeSettleMs = 1000;
};

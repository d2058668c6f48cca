#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Recorded sound moved from one of the recorder's PCM formats to another
// (mono; 8-bit unsigned or 16-bit signed little-endian; 8000 or 16000 Hz), as
// an export needs when a later file was recorded in another format than the
// part or track it goes into. Widths convert as the sound manager converts
// them (16 to 8 bits: (s >> 8) + 128); 16 kHz becomes 8 kHz by averaging each
// pair of samples (a simple low-pass), 8 kHz becomes 16 kHz by placing the
// mean of neighbours between them. Only whole samples are converted.
std::vector<uint8_t> ConvertRecordedSound(std::span<const uint8_t> bytes, uint32_t rate, uint32_t bits,
                                          uint32_t toRate, uint32_t toBits);

// Silence of the given number of samples in an 8-bit (0x80) or 16-bit (0) format.
std::vector<uint8_t> RecordedSilence(uint64_t samples, uint32_t bits);

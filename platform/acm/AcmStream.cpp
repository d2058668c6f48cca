/*
 * Converts sound between wave formats. Open checks the pair of formats and hands out a GSM
 * encoder, a GSM decoder or a PCM converter; the streams rely on those checks for their divisors
 * and strides. Convert works on the smaller of what the source holds and the destination has room
 * for, counted in whole units, and leaves the rest to the caller. Filter history and codec state
 * live in the stream, so the pieces of one flow must be passed in order.
 */
#include "platform/acm/AcmStream.h"

#include "platform/acm/Gsm610Codec.h"
#include "platform/acm/PcmSamples.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace plat {

namespace {

// The block-align test ties the stride to the sample size, as in 2 channels * 16 / 8 = 4, because
// PcmStream steps through its buffers by that field. A zero rate is refused here, before Open
// divides by it.
bool IsPcm(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
           f.nChannels >= 1 && f.nSamplesPerSec > 0 && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

bool IsGsmPcmSide(const WAVEFORMATEX& f) {
    return IsPcm(f) && f.nChannels == 1 && f.nSamplesPerSec == 8000;
}

bool IsGsm(const WAVEFORMATEX& f) {
    uint16_t spb = GsmSamplesPerBlock(f);
    return f.wFormatTag == WAVE_FORMAT_GSM610 && f.nChannels == 1 && f.nSamplesPerSec == 8000 &&
           f.nBlockAlign == Gsm610Codec::kBytesPerBlock && (spb == 0 || spb == Gsm610Codec::kSamplesPerBlock);
}

// Sample size and rate changes. A rate divided by a whole number goes through a
// low-pass filter first, so that what lies above the new rate's limit does not
// fold back as noise; the filter's history carries over from call to call.
class PcmStream : public AcmStream {
public:
    // Members are initialised in the order they are declared, so m_factor must stay above m_taps,
    // and m_channels and m_taps above m_history.
    PcmStream(const WAVEFORMATEX& src, const WAVEFORMATEX& dst)
        : m_srcBits(src.wBitsPerSample), m_dstBits(dst.wBitsPerSample), m_channels(src.nChannels),
          m_srcFrame(src.nBlockAlign), m_dstFrame(dst.nBlockAlign),
          m_factor(src.nSamplesPerSec / dst.nSamplesPerSec), m_taps(DecimationTaps(m_factor)),
          m_history(m_channels, std::vector<int32_t>(m_taps.empty() ? 0 : m_taps.size() - 1, 0)) {}

    MMRESULT Convert(std::span<const uint8_t> source, std::span<uint8_t> destination, uint32_t& sourceUsed,
                     uint32_t& destinationUsed) override {
        // One output frame uses up m_factor source frames. From 16-bit mono at 16000 Hz to 8000 Hz
        // a unit is 2 * 2 = 4 bytes, so 8002 source bytes give at most 2000 units, and the last 2
        // bytes are left out of sourceUsed.
        size_t unitIn = static_cast<size_t>(m_srcFrame) * m_factor;
        size_t units = std::min(source.size() / unitIn, destination.size() / m_dstFrame);
        for (uint32_t c = 0; c < m_channels; ++c) {
            if (m_taps.empty()) {
                CopyChannel(source, destination, units, c);
            } else {
                FilterChannel(source, destination, units, c);
            }
        }
        sourceUsed = static_cast<uint32_t>(units * unitIn);
        destinationUsed = static_cast<uint32_t>(units * m_dstFrame);
        return MMSYSERR_NOERROR;
    }

    uint32_t DestinationSize(uint32_t sourceBytes) const override {
        return static_cast<uint32_t>(sourceBytes / (static_cast<size_t>(m_srcFrame) * m_factor) * m_dstFrame);
    }

private:
    // A windowed-sinc low-pass with its edge a little below the new rate's limit;
    // none when the rate stays.
    static std::vector<double> DecimationTaps(uint32_t factor) {
        std::vector<double> taps;
        if (factor <= 1) {
            return taps;
        }
        // The count is odd so that a tap falls exactly on the middle, where t is 0 and the sinc's
        // division is replaced by its limit of 1. A factor of 2 gives 63 taps around tap 31 and a
        // cutoff of 0.225, which is 3600 Hz for 16000 Hz input, under the new limit of 4000 Hz.
        size_t count = 32 * static_cast<size_t>(factor) - 1;
        double cutoff = 0.45 / factor; // cycles per input sample
        double middle = static_cast<double>(count - 1) / 2;
        double sum = 0;
        for (size_t k = 0; k < count; ++k) {
            double t = static_cast<double>(k) - middle;
            double sinc =
                t == 0 ? 1.0
                       : std::sin(2 * std::numbers::pi * cutoff * t) / (2 * std::numbers::pi * cutoff * t);
            double window =
                0.54 - 0.46 * std::cos(2 * std::numbers::pi * static_cast<double>(k) / (count - 1));
            taps.push_back(sinc * window);
            sum += taps.back();
        }
        // Scaling the taps to a sum of 1 lets a steady level pass at its own strength.
        for (double& tap : taps) {
            tap /= sum;
        }
        return taps;
    }

    int32_t Sample(std::span<const uint8_t> source, size_t frame, uint32_t channel) const {
        return ReadPcmSample(source.data() + frame * m_srcFrame + channel * (m_srcBits / 8), m_srcBits);
    }

    void Put(std::span<uint8_t> destination, size_t frame, uint32_t channel, int32_t value) const {
        // The filter can overshoot near full scale; without the clamp the narrowing cast would
        // wrap a loud peak to the opposite sign.
        value = std::clamp<int32_t>(value, INT16_MIN, INT16_MAX);
        WritePcmSample(destination.data() + frame * m_dstFrame + channel * (m_dstBits / 8), m_dstBits,
                       static_cast<int16_t>(value));
    }

    // Runs only when the factor is 1, so the same index u serves for source and destination
    // frames.
    void CopyChannel(std::span<const uint8_t> source, std::span<uint8_t> destination, size_t units,
                     uint32_t c) const {
        for (size_t u = 0; u < units; ++u) {
            Put(destination, u, c, Sample(source, u, c));
        }
    }

    void FilterChannel(std::span<const uint8_t> source, std::span<uint8_t> destination, size_t units,
                       uint32_t c) {
        // The earlier calls' last samples, then this call's.
        std::vector<int32_t>& history = m_history[c];
        size_t kept = history.size();
        m_work.assign(history.begin(), history.end());
        for (size_t i = 0; i < units * m_factor; ++i) {
            m_work.push_back(Sample(source, i, c));
        }
        for (size_t u = 0; u < units; ++u) {
            // Index of the last input sample belonging to output u. With a factor of 2, 62 samples
            // are kept, so output 0 reads m_work[63] back to m_work[1]: the history supplies what
            // lies before this call, and the index stays within the buffer.
            size_t newest = kept + u * m_factor + m_factor - 1;
            double acc = 0;
            for (size_t k = 0; k < m_taps.size(); ++k) {
                acc += m_taps[k] * m_work[newest - k];
            }
            Put(destination, u, c, static_cast<int32_t>(std::lround(acc)));
        }
        // Taken from m_work rather than from the source, so that a call with fewer new samples
        // than the history holds still keeps some older ones. With no units the history stays as
        // it was.
        std::copy(m_work.end() - static_cast<ptrdiff_t>(kept), m_work.end(), history.begin());
    }

    uint16_t m_srcBits;
    uint16_t m_dstBits;
    uint32_t m_channels;
    uint32_t m_srcFrame;
    uint32_t m_dstFrame;
    uint32_t m_factor;
    std::vector<double> m_taps;
    // One run per channel, oldest sample first and one shorter than the taps. It starts as zeros,
    // so a flow begins as if after silence.
    std::vector<std::vector<int32_t>> m_history;
    std::vector<int32_t> m_work; // kept so that steady use does not allocate
};

class GsmEncodeStream : public AcmStream {
public:
    explicit GsmEncodeStream(const WAVEFORMATEX& src) : m_bits(src.wBitsPerSample) {}

    bool IsValid() const { return m_codec.IsValid(); }

    MMRESULT Convert(std::span<const uint8_t> source, std::span<uint8_t> destination, uint32_t& sourceUsed,
                     uint32_t& destinationUsed) override {
        // A block is 640 bytes at 16 bits and 320 at 8. With 1400 bytes of 16-bit source and room
        // for 1000, two blocks are made: 1280 bytes used, 130 written.
        size_t blockIn = Gsm610Codec::kSamplesPerBlock * (m_bits / 8);
        size_t blocks = std::min(source.size() / blockIn, destination.size() / Gsm610Codec::kBytesPerBlock);
        std::array<int16_t, Gsm610Codec::kSamplesPerBlock> samples;
        for (size_t b = 0; b < blocks; ++b) {
            const uint8_t* in = source.data() + b * blockIn;
            for (size_t i = 0; i < samples.size(); ++i) {
                samples[i] = ReadPcmSample(in + i * (m_bits / 8), m_bits);
            }
            m_codec.EncodeBlock(samples, std::span<uint8_t, Gsm610Codec::kBytesPerBlock>(
                                             destination.data() + b * Gsm610Codec::kBytesPerBlock,
                                             Gsm610Codec::kBytesPerBlock));
        }
        sourceUsed = static_cast<uint32_t>(blocks * blockIn);
        destinationUsed = static_cast<uint32_t>(blocks * Gsm610Codec::kBytesPerBlock);
        return MMSYSERR_NOERROR;
    }

    uint32_t DestinationSize(uint32_t sourceBytes) const override {
        size_t blockIn = Gsm610Codec::kSamplesPerBlock * (m_bits / 8);
        return static_cast<uint32_t>(sourceBytes / blockIn * Gsm610Codec::kBytesPerBlock);
    }

private:
    uint16_t m_bits;
    Gsm610Codec m_codec;
};

class GsmDecodeStream : public AcmStream {
public:
    explicit GsmDecodeStream(const WAVEFORMATEX& dst) : m_bits(dst.wBitsPerSample) {}

    bool IsValid() const { return m_codec.IsValid(); }

    MMRESULT Convert(std::span<const uint8_t> source, std::span<uint8_t> destination, uint32_t& sourceUsed,
                     uint32_t& destinationUsed) override {
        size_t blockOut = Gsm610Codec::kSamplesPerBlock * (m_bits / 8);
        size_t blocks = std::min(source.size() / Gsm610Codec::kBytesPerBlock, destination.size() / blockOut);
        std::array<int16_t, Gsm610Codec::kSamplesPerBlock> samples;
        for (size_t b = 0; b < blocks; ++b) {
            // A damaged block decodes to silence; the stream goes on.
            m_codec.DecodeBlock(
                std::span<const uint8_t, Gsm610Codec::kBytesPerBlock>(
                    source.data() + b * Gsm610Codec::kBytesPerBlock, Gsm610Codec::kBytesPerBlock),
                samples);
            uint8_t* out = destination.data() + b * blockOut;
            for (size_t i = 0; i < samples.size(); ++i) {
                WritePcmSample(out + i * (m_bits / 8), m_bits, samples[i]);
            }
        }
        sourceUsed = static_cast<uint32_t>(blocks * Gsm610Codec::kBytesPerBlock);
        destinationUsed = static_cast<uint32_t>(blocks * blockOut);
        return MMSYSERR_NOERROR;
    }

    // Dividing first drops a partial block: 1000 source bytes hold 15 whole blocks, which make
    // 9600 bytes at 16 bits.
    uint32_t DestinationSize(uint32_t sourceBytes) const override {
        size_t blockOut = Gsm610Codec::kSamplesPerBlock * (m_bits / 8);
        return static_cast<uint32_t>(sourceBytes / Gsm610Codec::kBytesPerBlock * blockOut);
    }

private:
    uint16_t m_bits;
    Gsm610Codec m_codec;
};

} // namespace

MMRESULT AcmStream::Open(const WAVEFORMATEX& source, const WAVEFORMATEX& destination,
                         std::unique_ptr<AcmStream>& out) {
    // Cleared first, so that a refused pair or a codec that could not be created leaves the caller
    // with an empty pointer.
    out.reset();
    if (IsGsmPcmSide(source) && IsGsm(destination)) {
        auto s = std::make_unique<GsmEncodeStream>(source);
        if (!s->IsValid()) {
            return MMSYSERR_NOMEM;
        }
        out = std::move(s);
        return MMSYSERR_NOERROR;
    }
    if (IsGsm(source) && IsGsmPcmSide(destination)) {
        auto s = std::make_unique<GsmDecodeStream>(destination);
        if (!s->IsValid()) {
            return MMSYSERR_NOMEM;
        }
        out = std::move(s);
        return MMSYSERR_NOERROR;
    }
    // The remainder test also refuses raising the rate: 8000 % 16000 is 8000, not 0. Equal rates
    // pass and give a factor of 1.
    if (IsPcm(source) && IsPcm(destination) && source.nChannels == destination.nChannels &&
        source.nSamplesPerSec % destination.nSamplesPerSec == 0) {
        out = std::make_unique<PcmStream>(source, destination);
        return MMSYSERR_NOERROR;
    }
    return ACMERR_NOTPOSSIBLE;
}

} // namespace plat

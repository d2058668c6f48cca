/*
 * Encodes bottom-up BGR pictures and PCM sound into one container file through FFmpeg. Open
 * prepares the encoders, the file and the header, in that order. WriteVideo scales a picture and
 * sends it at once, while WriteAudio resamples into a fifo from which whole encoder frames are
 * cut. Both paths meet in Send and Drain, which share one packet and pass it to the interleaving
 * muxer. Finish flushes the encoders and writes the trailer; Discard drops everything and deletes
 * the file. A stream exists as long as its frame pointer is set, and the first write error
 * outlives Release.
 */
#include "client/export/Mp4Output.h"

#include "client/core/ProgramGlobals.h"
#include "platform/file/FileSystem.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

std::string ErrorText(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    return text;
}

// One encoder with the frame that is reused for its input. The AVStream belongs to the format
// context, so Free only forgets that pointer and releases the other two.
struct Stream {
    AVStream* stream = nullptr;
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;

    void Free() {
        av_frame_free(&frame);
        avcodec_free_context(&context);
        stream = nullptr;
    }
};

} // namespace

struct CMp4Output::Impl {
    std::string path;
    Settings settings;
    AVFormatContext* format = nullptr;
    // True while format->pb comes from avio_open and has to be closed here. It stays false for
    // formats that do their own input and output.
    bool fileOpen = false;
    bool created = false; // the file exists on disk because of us
    // The trailer may be written only after a header, so Finish does nothing but release while
    // this is false.
    bool headerWritten = false;
    Stream video;
    Stream audio;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    // Samples per channel in each frame sent to the audio encoder, the padded last one included.
    int audioFrameSamples = 0;
    int64_t audioNextPts = AV_NOPTS_VALUE; // of the first sample in the fifo
    int writeError = 0; // the first failed write; the file is then not complete
    int sourceRate = 0; // the format the resampler takes now
    int sourceBits = 0;
    std::vector<uint8_t*> planes;

    ~Impl() { Release(); }

    // Can run more than once, because each pointer is null after its release. The file has to be
    // closed before avformat_free_context, which frees the context without closing pb. The fields
    // path, created and writeError are kept on purpose: Discard and WriteErrorText need them
    // afterwards.
    void Release() {
        video.Free();
        audio.Free();
        av_packet_free(&packet);
        // Takes the pointer by value, unlike the FFmpeg calls around it, so it must be cleared by
        // hand.
        sws_freeContext(scaler);
        scaler = nullptr;
        swr_free(&resampler);
        if (fifo) {
            av_audio_fifo_free(fifo);
            fifo = nullptr;
        }
        if (format) {
            if (fileOpen) {
                avio_closep(&format->pb);
                fileOpen = false;
            }
            avformat_free_context(format);
            format = nullptr;
        }
    }

    // The encoder context of a stream; the stream itself is added only once
    // its encoder is open, so a failed one leaves nothing in the container.
    AVCodecContext* AddEncoder(Stream& s, AVCodecID id, const AVCodec*& codec) {
        codec = avcodec_find_encoder(id);
        if (!codec) {
            DebugTrace("Could not find encoder for '%s'\n", avcodec_get_name(id));
            return nullptr;
        }
        s.context = avcodec_alloc_context3(codec);
        if (!s.context) {
            DebugTrace("Could not alloc an encoding context\n");
            return nullptr;
        }
        // Containers such as MP4 keep the codec's parameter data in the file header instead of in
        // the stream. The flag has to be set before avcodec_open2, which then fills the extradata
        // that AddStream copies.
        if (format->oformat->flags & AVFMT_GLOBALHEADER) {
            s.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        return s.context;
    }

    bool AddStream(Stream& s) {
        s.stream = avformat_new_stream(format, nullptr);
        if (!s.stream) {
            DebugTrace("Could not allocate stream\n");
            return false;
        }
        // avformat_new_stream has already counted the new stream, so the first gets id 0 and the
        // second id 1.
        s.stream->id = static_cast<int>(format->nb_streams) - 1;
        // Only a proposal: avformat_write_header may choose another time base, which is why Drain
        // rescales each packet.
        s.stream->time_base = s.context->time_base;
        // Needs the opened encoder, since the extradata is copied along with the size and format.
        if (avcodec_parameters_from_context(s.stream->codecpar, s.context) < 0) {
            DebugTrace("Could not initialize stream parameters\n");
            return false;
        }
        return true;
    }

    bool OpenVideo() {
        const AVCodec* codec = nullptr;
        AVCodecContext* c = AddEncoder(video, format->oformat->video_codec, codec);
        if (!c) {
            return false;
        }
        c->codec_id = format->oformat->video_codec;
        c->bit_rate = settings.bitRate;
        c->width = settings.width;
        c->height = settings.height;
        // One tick per picture, so a pts is simply a picture number: pts 50 is shown at two
        // seconds.
        c->time_base = AVRational{1, kFramesPerSecond};
        c->framerate = AVRational{kFramesPerSecond, 1};
        c->gop_size = 12;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        if (c->codec_id == AV_CODEC_ID_H264) {
            // A private option of the encoder. The result is ignored, so an H.264 encoder that
            // lacks a preset goes on with its own defaults.
            av_opt_set(c->priv_data, "preset", "slow", 0);
            c->max_b_frames = 1;
            // Minimum and maximum equal to the average ask for a constant rate, which keeps the
            // file size close to rate times duration.
            c->rc_min_rate = settings.bitRate;
            c->rc_max_rate = settings.bitRate;
            // A maximum rate means nothing to the encoder without a buffer: one second.
            c->rc_buffer_size = static_cast<int>(settings.bitRate);
        } else if (c->codec_id == AV_CODEC_ID_MPEG2VIDEO) {
            c->max_b_frames = 2;
        } else if (c->codec_id == AV_CODEC_ID_MPEG1VIDEO) {
            c->mb_decision = 2;
        }
        // Everything set above must be in place by now; the encoder reads its settings when it is
        // opened.
        int err = avcodec_open2(c, codec, nullptr);
        if (err < 0) {
            DebugTrace("Could not open video codec: %s\n", ErrorText(err).c_str());
            return false;
        }
        video.frame = av_frame_alloc();
        if (!video.frame) {
            DebugTrace("Could not allocate video frame\n");
            return false;
        }
        video.frame->format = c->pix_fmt;
        video.frame->width = c->width;
        video.frame->height = c->height;
        // Allocates the planes from the format, width and height just set. On failure the frame
        // pointer is still set, and it is the Free call in Open that makes HasVideo false again.
        if (av_frame_get_buffer(video.frame, 0) < 0) {
            DebugTrace("Could not allocate video frame\n");
            return false;
        }
        return true;
    }

    bool OpenAudio() {
        const AVCodec* codec = nullptr;
        AVCodecContext* c = AddEncoder(audio, format->oformat->audio_codec, codec);
        if (!c) {
            return false;
        }
        // Takes the first format the encoder lists, whatever the recorded sound is, because the
        // resampler converts into it.
        c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        c->sample_rate = settings.sampleRate;
        av_channel_layout_default(&c->ch_layout, 1);
        c->bit_rate = 16000;
        // One tick per sample: at 8000 Hz a pts of 12000 means 1.5 seconds.
        c->time_base = AVRational{1, settings.sampleRate};
        int err = avcodec_open2(c, codec, nullptr);
        if (err < 0) {
            DebugTrace("Could not open audio codec: %s\n", ErrorText(err).c_str());
            return false;
        }
        // An encoder with a fixed frame size must get exactly that many samples. One that takes
        // any number, or reports no size, is fed blocks of 10000, which is 1.25 seconds at 8000
        // Hz.
        audioFrameSamples =
            (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || c->frame_size <= 0 ? 10000 : c->frame_size;
        if (!OpenResampler(settings.sampleRate, settings.bitsPerSample)) {
            return false;
        }
        // The size is only a starting capacity; av_audio_fifo_write enlarges the fifo when more
        // sound arrives than fits.
        fifo = av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, audioFrameSamples);
        audio.frame = av_frame_alloc();
        if (!fifo || !audio.frame) {
            DebugTrace("Could not allocate destination samples\n");
            return false;
        }
        audio.frame->format = c->sample_fmt;
        audio.frame->sample_rate = c->sample_rate;
        av_channel_layout_copy(&audio.frame->ch_layout, &c->ch_layout);
        // av_frame_get_buffer sizes an audio buffer from the sample count, format and channel
        // layout, so all three are set first.
        audio.frame->nb_samples = audioFrameSamples;
        if (av_frame_get_buffer(audio.frame, 0) < 0) {
            DebugTrace("Could not allocate destination samples\n");
            return false;
        }
        return true;
    }

    // Converts sound of the given rate and width into the track's format.
    bool OpenResampler(int rate, int bits) {
        swr_free(&resampler);
        AVCodecContext* c = audio.context;
        // 8-bit samples are unsigned with silence at 128, 16-bit ones are signed. WriteAudio turns
        // away other widths.
        const AVSampleFormat source = bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        if (swr_alloc_set_opts2(&resampler, &c->ch_layout, c->sample_fmt, c->sample_rate, &mono, source, rate, 0,
                                nullptr) < 0 ||
            !resampler) {
            DebugTrace("Could not allocate resampler context\n");
            return false;
        }
        if (swr_init(resampler) < 0) {
            DebugTrace("Failed to initialize the resampling context\n");
            swr_free(&resampler);
            return false;
        }
        // Remembered so that WriteAudio builds a new resampler only when the incoming format
        // changes.
        sourceRate = rate;
        sourceBits = bits;
        return true;
    }

    // Hands every packet the encoder has ready to the muxer.
    void Drain(Stream& s, const char* what) {
        // One frame may yield no packet, one or several, because an encoder can hold pictures back
        // for B-frames. EAGAIN (it wants more input) and EOF (it is flushed) are the normal ways
        // out.
        for (;;) {
            const int err = avcodec_receive_packet(s.context, packet);
            if (err < 0) {
                if (err != AVERROR(EAGAIN) && err != AVERROR_EOF) {
                    DebugTrace("Error encoding %s frame: %s\n", what, ErrorText(err).c_str());
                }
                return;
            }
            // Without a duration the container ends the last picture's edit
            // at its start, and players never show it.
            if (packet->duration <= 0) {
                packet->duration = s.context->codec_type == AVMEDIA_TYPE_VIDEO ? 1 : s.context->frame_size;
            }
            // Must follow the duration default, which is counted in encoder ticks as well. If the
            // muxer chose 1/12800, video pts 3 at 1/25 becomes 1536.
            av_packet_rescale_ts(packet, s.context->time_base, s.stream->time_base);
            packet->stream_index = s.stream->index;
            // Takes over the packet's data and leaves the packet blank even on failure, so the
            // same one can be filled again on the next turn.
            const int w = av_interleaved_write_frame(format, packet);
            if (w < 0) {
                DebugTrace("Error while writing %s frame: %s\n", what, ErrorText(w).c_str());
                // Later failures tend to follow from the first, so only that one is kept. Draining
                // goes on, and Finish reports the file as incomplete.
                if (writeError == 0) {
                    writeError = w;
                }
            }
        }
    }

    void Send(Stream& s, AVFrame* frame, const char* what) {
        // A null frame starts the flush, after which Drain runs until EOF. Because the encoder is
        // emptied after each frame it accepts, it has room for the next one.
        const int err = avcodec_send_frame(s.context, frame);
        if (err < 0 && err != AVERROR_EOF) {
            DebugTrace("Error encoding %s frame: %s\n", what, ErrorText(err).c_str());
            return;
        }
        Drain(s, what);
    }

    // Encodes whole frames from the fifo; the last one padded with silence
    // when flushing.
    void EncodeAudioFrames(bool flush) {
        // With frames of 1024 samples and 2500 queued, two frames go out and 452 samples wait for
        // more sound. A flush sends those too, followed by 572 samples of silence.
        while (av_audio_fifo_size(fifo) >= audioFrameSamples || (flush && av_audio_fifo_size(fifo) > 0)) {
            // The encoder may still hold a reference to the previous contents; in that case the
            // frame gets a buffer of its own before it is overwritten.
            if (av_frame_make_writable(audio.frame) < 0) {
                return;
            }
            const int have = std::min(av_audio_fifo_size(fifo), audioFrameSamples);
            av_audio_fifo_read(fifo, reinterpret_cast<void**>(audio.frame->data), have);
            if (have < audioFrameSamples) {
                av_samples_set_silence(audio.frame->data, have, audioFrameSamples - have,
                                       audio.context->ch_layout.nb_channels, audio.context->sample_fmt);
            }
            audio.frame->nb_samples = audioFrameSamples;
            // Moving the clock by what was just read keeps audioNextPts at the first sample still
            // in the fifo, which WriteAudio relies on to find the end of the queue.
            audio.frame->pts = audioNextPts;
            audioNextPts += audioFrameSamples;
            Send(audio, audio.frame, "audio");
        }
    }
};

CMp4Output::CMp4Output() : m(std::make_unique<Impl>()) {}

CMp4Output::~CMp4Output() = default;

bool CMp4Output::HasVideo() const {
    return m->video.frame != nullptr;
}

bool CMp4Output::HasAudio() const {
    return m->audio.frame != nullptr;
}

int CMp4Output::AudioFrameSamples() const {
    return HasAudio() ? m->audioFrameSamples : 0;
}

int CMp4Output::AudioSampleRate() const {
    return HasAudio() ? m->settings.sampleRate : 0;
}

// Unlike the two getters above, this returns the requested setting even when there is no audio
// track.
int CMp4Output::AudioBitsPerSample() const {
    return m->settings.bitsPerSample;
}

bool CMp4Output::Open(const std::string& path, const Settings& settings, ExportNotice& notice) {
    m->path = path;
    m->settings = settings;
    // Leaves the pointer null when the extension names no known format, which leads to the MP4
    // fallback.
    avformat_alloc_output_context2(&m->format, nullptr, nullptr, path.c_str());
    if (!m->format) {
        DebugTrace("Could not deduce output format from file extension: using MP4.\n");
        avformat_alloc_output_context2(&m->format, nullptr, "mp4", path.c_str());
    }
    m->packet = av_packet_alloc();
    if (!m->format || !m->packet) {
        return false;
    }
    const AVOutputFormat* of = m->format->oformat;
    // A stream whose encoder cannot be opened is left out; the other goes on.
    if (of->video_codec != AV_CODEC_ID_NONE && !(m->OpenVideo() && m->AddStream(m->video))) {
        m->video.Free();
    }
    if (settings.audio && of->audio_codec != AV_CODEC_ID_NONE && settings.sampleRate > 0 &&
        !(m->OpenAudio() && m->AddStream(m->audio))) {
        m->audio.Free();
    }
    // Checked before the file is opened, so a container without a usable encoder leaves nothing on
    // disk.
    if (!HasVideo() && !HasAudio()) {
        notice.kind = ExportNotice::Kind::HeaderFailed;
        notice.detail = "no stream can be encoded";
        return false;
    }
    if (!(of->flags & AVFMT_NOFILE)) {
        const int err = avio_open(&m->format->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (err < 0) {
            notice.kind = ExportNotice::Kind::CouldNotOpen;
            notice.path = path;
            notice.detail = ErrorText(err);
            return false;
        }
        m->fileOpen = true;
        // Set only once avio_open has succeeded, which is what entitles Discard to delete the
        // path.
        m->created = true;
    }
    const int err = avformat_write_header(m->format, nullptr);
    if (err < 0) {
        notice.kind = ExportNotice::Kind::HeaderFailed;
        notice.detail = ErrorText(err);
        // Closes and removes the file just made, since without a header it is of no use.
        Discard();
        return false;
    }
    m->headerWritten = true;
    return true;
}

void CMp4Output::WriteVideo(const ExportPicture& picture, int64_t pts) {
    if (!HasVideo() || picture.width <= 0 || picture.height <= 0) {
        return;
    }
    AVCodecContext* c = m->video.context;
    // Cached by size: a picture of another size gets a scaler of its own.
    m->scaler = sws_getCachedContext(m->scaler, picture.width, picture.height, AV_PIX_FMT_BGR24, c->width, c->height,
                                     c->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m->scaler) {
        DebugTrace("Could not initialize the conversion context\n");
        return;
    }
    // The encoder may still be using the last picture as a reference or for a B-frame, so its
    // buffer must not be overwritten in place.
    if (av_frame_make_writable(m->video.frame) < 0) {
        return;
    }
    // Bottom-up rows: start at the last one and walk backwards.
    const int rowBytes = picture.width * 3;
    // Rows are taken as tightly packed, three bytes a pixel. For 320x240 a row is 960 bytes and
    // reading starts at byte 229440, the row shown on top; the stride of -960 then leads down the
    // picture.
    const uint8_t* src[1] = {picture.pixels.data() + static_cast<size_t>(picture.height - 1) * static_cast<size_t>(rowBytes)};
    const int srcStride[1] = {-rowBytes};
    sws_scale(m->scaler, src, srcStride, 0, picture.height, m->video.frame->data, m->video.frame->linesize);
    m->video.frame->pts = pts;
    m->Send(m->video, m->video.frame, "video");
}

bool CMp4Output::WriteAudio(std::span<const uint8_t> bytes, int64_t ptsMs) {
    return WriteAudio(bytes, ptsMs, m->settings.sampleRate, m->settings.bitsPerSample);
}

bool CMp4Output::WriteAudio(std::span<const uint8_t> bytes, int64_t ptsMs, int rate, int bits) {
    if (!HasAudio() || bytes.empty() || rate <= 0 || (bits != 8 && bits != 16)) {
        return false;
    }
    // Sound of another format (a later file) is converted to the track's:
    // the track keeps the format it was opened with.
    if ((rate != m->sourceRate || bits != m->sourceBits) && !m->OpenResampler(rate, bits)) {
        return false;
    }
    const int bytesPerSample = bits == 8 ? 1 : 2;
    // An incomplete last sample is dropped: 801 bytes of 16-bit sound are 400 samples.
    const int samples = static_cast<int>(bytes.size() / static_cast<size_t>(bytesPerSample));
    if (samples <= 0) {
        return false;
    }
    AVCodecContext* c = m->audio.context;
    // An upper limit for the output: the samples still held in the resampler plus the new ones, at
    // the track's rate and rounded up. With nothing held, 400 samples at 11025 Hz need room for
    // 291 at 8000 Hz.
    const int64_t out =
        av_rescale_rnd(swr_get_delay(m->resampler, rate) + samples, c->sample_rate, rate, AV_ROUND_UP);
    uint8_t** planes = nullptr;
    if (av_samples_alloc_array_and_samples(&planes, nullptr, c->ch_layout.nb_channels, static_cast<int>(out),
                                           c->sample_fmt, 0) < 0) {
        return false;
    }
    const uint8_t* in[1] = {bytes.data()};
    // May return fewer samples than there is room for, so the returned count and not the limit
    // goes into the fifo.
    const int converted = swr_convert(m->resampler, planes, static_cast<int>(out), in, samples);
    bool ok = converted >= 0;
    if (!ok) {
        DebugTrace("Error while converting\n");
    } else {
        // The sound continues where the fifo ends unless it starts after a gap.
        const int64_t pts = av_rescale_q(ptsMs, AVRational{1, 1000}, c->time_base);
        const int64_t queuedEnd =
            m->audioNextPts == AV_NOPTS_VALUE ? pts : m->audioNextPts + av_audio_fifo_size(m->fifo);
        // The clock jumps only over an empty fifo, because queued samples are already timed from
        // audioNextPts. With the next sample due at 8000 and sound arriving for 1500 ms at 8000
        // Hz, it moves to 12000. An earlier time never moves it back, so timestamps keep rising.
        if (m->audioNextPts == AV_NOPTS_VALUE || (av_audio_fifo_size(m->fifo) == 0 && pts > queuedEnd)) {
            m->audioNextPts = pts;
        }
        ok = av_audio_fifo_write(m->fifo, reinterpret_cast<void**>(planes), converted) == converted;
        if (ok) {
            m->EncodeAudioFrames(false);
        }
    }
    // The samples share one block that starts at planes[0], and the pointer array is a second
    // allocation, so both are freed, the block first.
    av_freep(&planes[0]);
    av_freep(&planes);
    return ok;
}

bool CMp4Output::Finish() {
    // Also the way out of a second call, since the flag is cleared at the end of the first.
    if (!m->headerWritten) {
        m->Release();
        return false;
    }
    if (HasVideo()) {
        m->Send(m->video, nullptr, "video");
    }
    if (HasAudio()) {
        // The rest of the fifo has to go in before the null frame, after which the encoder accepts
        // no more sound.
        m->EncodeAudioFrames(true);
        m->Send(m->audio, nullptr, "audio");
    }
    // After a failed write the trailer is skipped: it would index data that is not in the file.
    int err = m->writeError;
    if (err == 0) {
        err = av_write_trailer(m->format);
        if (err < 0) {
            DebugTrace("Error while writing the trailer: %s\n", ErrorText(err).c_str());
        }
    }
    if (m->fileOpen) {
        // The last buffered bytes reach the disk only here.
        const int closed = avio_closep(&m->format->pb);
        if (err >= 0 && closed < 0) {
            err = closed;
        }
        m->fileOpen = false;
    }
    if (err >= 0 && m->format->pb && m->format->pb->error < 0) {
        err = m->format->pb->error;
    }
    // Stored before Release, so WriteFailed and WriteErrorText still give the cause after the file
    // is closed.
    if (err < 0 && m->writeError == 0) {
        m->writeError = err;
    }
    const bool ok = err >= 0;
    m->headerWritten = false;
    m->Release();
    return ok;
}

bool CMp4Output::WriteFailed() const {
    // Output is buffered, so the I/O context can carry an error that no packet write has returned
    // yet. While the file is open both places are asked.
    return m->writeError < 0 || (m->fileOpen && m->format && m->format->pb && m->format->pb->error < 0);
}

std::string CMp4Output::WriteErrorText() const {
    int err = m->writeError;
    if (err == 0 && m->fileOpen && m->format && m->format->pb) {
        err = m->format->pb->error;
    }
    return err < 0 ? ErrorText(err) : std::string();
}

void CMp4Output::Discard() {
    // Closes the file before it is deleted and leaves path and created in place for the steps
    // below.
    m->Release();
    if (m->created) {
        // Only the file we made: never a device or a link the path names.
        std::error_code ec;
        // symlink_status does not follow a link, so a link never counts as a regular file. If the
        // query fails the type is not regular either, and nothing is deleted.
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(m->path, ec))) {
            plat::DeleteFile(m->path);
        }
        m->created = false;
    }
}

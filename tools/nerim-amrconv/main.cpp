// nerim-amrconv: turns a sound file into the single-channel AMR-NB file (12.2 kbit/s, RFC 4867
// storage format) that the module plays. Takes the converter parameters the program passes:
//   nerim-amrconv -i IN -ar 8000 -map_channel 0.0.C -y OUT.amr
#include <opencore-amrnb/interf_enc.h>
#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "os/file_writer.h"

namespace {

constexpr int kRate = 8000;
constexpr int kFrameSamples = 160;  // 20 ms
constexpr char kMagic[] = "#!AMR\n";

struct Arguments {
    std::string input;
    std::string output;
    int channel = 0;
    bool overwrite = false;
};

void usage(std::ostream& out) {
    out << "Usage: nerim-amrconv -i INPUT -ar 8000 [-map_channel 0.0.C] [-y] OUTPUT.amr\n"
           "Converts a sound file (WAV or any format libsndfile reads) to AMR-NB 12.2 kbit/s,\n"
           "one channel at 8000 Hz. The input has 1 to 8 channels at 4000 to 384000 Hz.\n"
           "-map_channel picks channel C of the input (default 0);\n"
           "-y replaces an existing OUTPUT.\n";
}

// Returns the arguments, or nullopt after printing what is wrong.
std::optional<Arguments> parse(int argc, char** argv) {
    Arguments a;
    bool haveInput = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* option) -> std::optional<std::string> {
            if (i + 1 >= argc) {
                std::cerr << "nerim-amrconv: " << option << " needs a value\n";
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (arg == "-h" || arg == "--help") {
            usage(std::cout);
            std::exit(0);
        } else if (arg == "-i") {
            const auto v = value("-i");
            if (!v) {
                return std::nullopt;
            }
            a.input = *v;
            haveInput = true;
        } else if (arg == "-ar") {
            const auto v = value("-ar");
            if (!v) {
                return std::nullopt;
            }
            if (*v != std::to_string(kRate)) {
                std::cerr << "nerim-amrconv: AMR-NB is sampled at 8000 Hz, not " << *v << '\n';
                return std::nullopt;
            }
        } else if (arg == "-map_channel") {
            const auto v = value("-map_channel");
            if (!v) {
                return std::nullopt;
            }
            // FILE.STREAM.CHANNEL; there is one input with one audio stream.
            unsigned file = 0, stream = 0, channel = 0;
            char rest = 0;
            if (std::sscanf(v->c_str(), "%u.%u.%u%c", &file, &stream, &channel, &rest) != 3 ||
                file != 0 || stream != 0 || channel > 255) {
                std::cerr << "nerim-amrconv: -map_channel expects 0.0.CHANNEL, not " << *v << '\n';
                return std::nullopt;
            }
            a.channel = static_cast<int>(channel);
        } else if (arg == "-y") {
            a.overwrite = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::cerr << "nerim-amrconv: unknown option " << arg << '\n';
            return std::nullopt;
        } else if (a.output.empty()) {
            a.output = arg;
        } else {
            std::cerr << "nerim-amrconv: more than one output file: " << a.output << ", " << arg
                      << '\n';
            return std::nullopt;
        }
    }
    if (!haveInput || a.output.empty()) {
        usage(std::cerr);
        return std::nullopt;
    }
    return a;
}

// What a voice message can come from. Below 4000 Hz a recording cannot carry speech, and
// the resampler would have to invent more than two samples for each one read; above 384 kHz
// it is no sound file. A voice message takes one channel; 7.1 surround is the widest
// recording offered.
constexpr int kMinRate = 4000;
constexpr int kMaxRate = 384000;
constexpr int kMaxChannels = 8;
constexpr sf_count_t kBlockFrames = 4096;

struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

struct SoxrDeleter {
    void operator()(soxr_t resampler) const { soxr_delete(resampler); }
};
using Resampler = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter>;

// The input, once its rate and channels are known to make a voice message.
SoundFile openInput(const Arguments& a, SF_INFO& info) {
    SoundFile file(sf_open(a.input.c_str(), SFM_READ, &info));
    const auto refuse = [&](const std::string& why) {
        std::cerr << "nerim-amrconv: " << a.input << ": " << why << '\n';
        return SoundFile();
    };
    if (!file) {
        return refuse(sf_strerror(nullptr));
    }
    if (info.samplerate < kMinRate || info.samplerate > kMaxRate) {
        return refuse("sample rate " + std::to_string(info.samplerate) + " Hz is outside " +
                      std::to_string(kMinRate) + ".." + std::to_string(kMaxRate) + " Hz");
    }
    if (info.channels < 1 || info.channels > kMaxChannels) {
        return refuse(std::to_string(info.channels) + " channels; a voice message is made from " +
                      "at most " + std::to_string(kMaxChannels));
    }
    if (a.channel >= info.channels) {
        return refuse("no channel " + std::to_string(a.channel) + " among its " +
                      std::to_string(info.channels));
    }
    return file;
}

// Cuts 8000 Hz samples into 20 ms frames and encodes each as it fills.
class FrameEncoder {
public:
    FrameEncoder() : encoder_(Encoder_Interface_init(0)) {}
    ~FrameEncoder() { Encoder_Interface_exit(encoder_); }
    FrameEncoder(const FrameEncoder&) = delete;
    FrameEncoder& operator=(const FrameEncoder&) = delete;

    void add(std::span<const float> samples) {
        for (const float v : samples) {
            frame_[filled_++] =
                static_cast<short>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
            if (filled_ == kFrameSamples) {
                encodeFrame();
            }
        }
    }

    // The AMR file; a last partial frame is padded with silence.
    std::string finish() {
        if (filled_ > 0) {
            std::fill(frame_ + filled_, frame_ + kFrameSamples, short{0});
            encodeFrame();
        }
        return std::move(amr_);
    }

    std::size_t frames() const { return frames_ + (filled_ > 0 ? 1 : 0); }

private:
    void encodeFrame() {
        unsigned char packet[64];
        const int n = Encoder_Interface_Encode(encoder_, MR122, frame_, packet, 0);
        if (n > 0) {
            amr_.append(reinterpret_cast<const char*>(packet), static_cast<std::size_t>(n));
        }
        filled_ = 0;
        ++frames_;
    }

    void* encoder_;
    std::string amr_{kMagic};
    short frame_[kFrameSamples]{};
    int filled_ = 0;
    std::size_t frames_ = 0;
};

// Feeds one block (or, with no input, the resampler's tail) through to the encoder. The
// output buffer may be too small for what soxr holds, so it is drained until it runs short.
bool resampleInto(soxr_t resampler, std::span<const float> in, std::vector<float>& out,
                  FrameEncoder& encoder, std::string& error) {
    const bool flushing = in.empty();
    std::size_t used = 0;
    for (;;) {
        std::size_t consumed = 0, produced = 0;
        const soxr_error_t err =
            soxr_process(resampler, flushing ? nullptr : in.data() + used, in.size() - used,
                         &consumed, out.data(), out.size(), &produced);
        if (err) {
            error = err;
            return false;
        }
        used += consumed;
        encoder.add(std::span(out.data(), produced));
        if (used == in.size() && produced < out.size()) {
            return true;
        }
    }
}

// Reads the chosen channel block by block, so that memory stays that of one block and the
// encoded file, however long the sound.
std::optional<std::string> convert(const Arguments& a, SNDFILE* file, const SF_INFO& info) {
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> interleaved(static_cast<std::size_t>(kBlockFrames) * channels);
    std::vector<float> channel(static_cast<std::size_t>(kBlockFrames));
    std::vector<float> resampled(channel.size() * 2);
    Resampler resampler;
    if (info.samplerate != kRate) {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t err = nullptr;
        resampler.reset(soxr_create(info.samplerate, kRate, 1, &err, &io, &quality, nullptr));
        if (err) {
            std::cerr << "nerim-amrconv: " << a.input << ": resampling from " << info.samplerate
                      << " Hz failed: " << err << '\n';
            return std::nullopt;
        }
    }
    FrameEncoder encoder;
    std::string error;
    std::size_t read = 0;
    for (;;) {
        const sf_count_t n = sf_readf_float(file, interleaved.data(), kBlockFrames);
        if (n <= 0) {
            break;
        }
        const auto count = static_cast<std::size_t>(n);
        read += count;
        for (std::size_t f = 0; f < count; ++f) {
            channel[f] = interleaved[f * channels + static_cast<std::size_t>(a.channel)];
        }
        const std::span<const float> block(channel.data(), count);
        if (!resampler) {
            encoder.add(block);
        } else if (!resampleInto(resampler.get(), block, resampled, encoder, error)) {
            break;
        }
    }
    if (error.empty() && resampler) {
        resampleInto(resampler.get(), {}, resampled, encoder, error);
    }
    if (!error.empty()) {
        std::cerr << "nerim-amrconv: " << a.input << ": resampling from " << info.samplerate
                  << " Hz failed: " << error << '\n';
        return std::nullopt;
    }
    if (const int err = sf_error(file); err != SF_ERR_NO_ERROR) {
        std::cerr << "nerim-amrconv: " << a.input << ": " << sf_error_number(err) << '\n';
        return std::nullopt;
    }
    // Input that resamples to nothing would give a header without frames: nothing to play.
    if (encoder.frames() == 0) {
        std::cerr << "nerim-amrconv: " << a.input << " holds no sound (" << read << " sample(s) at "
                  << info.samplerate << " Hz)\n";
        return std::nullopt;
    }
    return encoder.finish();
}

bool writeOutput(const Arguments& a, const std::string& amr) {
    std::error_code ec;
    if (!a.overwrite && std::filesystem::exists(a.output, ec)) {
        std::cerr << "nerim-amrconv: " << a.output << " exists (use -y to replace it)\n";
        return false;
    }
    // A failed run never leaves half a file.
    std::string why;
    if (!nerim::writeFileAtomically(a.output, amr, &why)) {
        std::cerr << "nerim-amrconv: " << why << '\n';
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const auto args = parse(argc, argv);
    if (!args) {
        return 2;
    }
    SF_INFO info{};
    const SoundFile input = openInput(*args, info);
    if (!input) {
        return 1;
    }
    const auto amr = convert(*args, input.get(), info);
    return amr && writeOutput(*args, *amr) ? 0 : 1;
}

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
#include <optional>
#include <string>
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
           "one channel at 8000 Hz. -map_channel picks channel C of the input (default 0);\n"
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

// One channel of the input as floats, with its sample rate.
bool readChannel(const Arguments& a, std::vector<float>& samples, int& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(a.input.c_str(), SFM_READ, &info);
    if (!file) {
        std::cerr << "nerim-amrconv: " << a.input << ": " << sf_strerror(nullptr) << '\n';
        return false;
    }
    if (a.channel >= info.channels) {
        std::cerr << "nerim-amrconv: " << a.input << " has " << info.channels
                  << " channel(s), no channel " << a.channel << '\n';
        sf_close(file);
        return false;
    }
    rate = info.samplerate;
    std::vector<float> frames(4096 * static_cast<std::size_t>(info.channels));
    for (;;) {
        const sf_count_t n = sf_readf_float(file, frames.data(), 4096);
        if (n <= 0) {
            break;
        }
        for (sf_count_t f = 0; f < n; ++f) {
            samples.push_back(frames[static_cast<std::size_t>(f * info.channels + a.channel)]);
        }
    }
    const int err = sf_error(file);
    sf_close(file);
    if (err != SF_ERR_NO_ERROR) {
        std::cerr << "nerim-amrconv: " << a.input << ": " << sf_error_number(err) << '\n';
        return false;
    }
    if (samples.empty() || rate <= 0) {
        std::cerr << "nerim-amrconv: " << a.input << " holds no sound\n";
        return false;
    }
    return true;
}

bool resample(std::vector<float>& samples, int rate) {
    if (rate == kRate) {
        return true;
    }
    const double ratio = static_cast<double>(kRate) / rate;
    std::vector<float> out(static_cast<std::size_t>(std::ceil(samples.size() * ratio)) + 16);
    std::size_t done = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_error_t err = soxr_oneshot(rate, kRate, 1, samples.data(), samples.size(), nullptr,
                                          out.data(), out.size(), &done, &io, &quality, nullptr);
    if (err) {
        std::cerr << "nerim-amrconv: resampling from " << rate << " Hz failed: " << err << '\n';
        return false;
    }
    out.resize(done);
    samples = std::move(out);
    return true;
}

std::string encode(const std::vector<float>& samples) {
    std::string amr(kMagic);
    void* encoder = Encoder_Interface_init(0);
    short frame[kFrameSamples];
    unsigned char packet[64];
    for (std::size_t at = 0; at < samples.size(); at += kFrameSamples) {
        for (int i = 0; i < kFrameSamples; ++i) {
            const std::size_t k = at + static_cast<std::size_t>(i);
            const float v = k < samples.size() ? samples[k] : 0.0f;
            frame[i] = static_cast<short>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
        }
        const int n = Encoder_Interface_Encode(encoder, MR122, frame, packet, 0);
        if (n > 0) {
            amr.append(reinterpret_cast<const char*>(packet), static_cast<std::size_t>(n));
        }
    }
    Encoder_Interface_exit(encoder);
    return amr;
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
    std::vector<float> samples;
    int rate = 0;
    if (!readChannel(*args, samples, rate) || !resample(samples, rate)) {
        return 1;
    }
    return writeOutput(*args, encode(samples)) ? 0 : 1;
}

/*
 * Builds the game's tunes and sound effects from arithmetic alone and saves them as WAV files.
 * Tunes and most effects mix notes into a growing buffer of doubles through addNote, while the
 * failure sound computes its samples directly. Each finished buffer then passes through
 * fadeAndNormalise, which sets its loudness, and write, which converts it to 16-bit samples.
 * Randomness comes from locally seeded generators, so no state is shared between sounds and their
 * order does not affect the result.
 */
#include "Sounds.h"

#include "DiceTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sndfile.h>
#include <vector>

namespace Sounds {

namespace {

using Buffer = std::vector<double>;

constexpr double TUNE_PEAK = 0.35;
// Effects peak higher than the tunes so they are heard over them.
constexpr double EFFECT_PEAK = 0.8;

// Equal temperament around note 69 at 440 Hz: each 12 notes double the frequency, so note 60 gives
// about 261.6 Hz.
double midiToHz(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A deterministic generator, so the same program always writes the same bytes.
struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        // The low bits of a generator that wraps at a power of two repeat quickly, so they are
        // dropped, leaving a 24-bit value.
        return state >> 8;
    }
    // Gives 0 to n - 1, and n must be positive. The melody uses below(5) - 2 for a step from -2 to
    // 2.
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

enum class Voice { Square, Triangle, Sine, Pluck };

// Linear rise from 0 to 1, a hold, then a linear fall to 0 at length. With length 0.42 and release
// 0.04, t = 0.40 gives 0.5. Without these ramps notes would start and stop with a click.
double envelope(double t, double length, double attack, double release) {
    if (t < attack) {
        return t / attack;
    }
    if (t > length - release) {
        return std::max(0.0, (length - t) / release);
    }
    return 1.0;
}

// Adds one note to the buffer, starting at `start` seconds.
void addNote(Buffer& out, Voice voice, double hz, double start, double length, double gain,
             double duty = 0.5) {
    const size_t first = static_cast<size_t>(start * SAMPLE_RATE);
    const size_t count = static_cast<size_t>(length * SAMPLE_RATE);
    // The buffer only grows, and samples are added rather than assigned, so overlapping notes mix
    // and may be added in any order.
    if (out.size() < first + count) {
        out.resize(first + count, 0.0);
    }
    if (voice == Voice::Pluck) {
        // Karplus-Strong: a burst of noise in a delay line that averages itself into a string.
        const size_t period = std::max<size_t>(2, static_cast<size_t>(SAMPLE_RATE / hz));
        // The line holds one cycle, so its whole-sample length sets the pitch: 440 Hz gives 22050
        // / 440, cut to 50 samples, which sounds at 441 Hz.
        std::vector<double> line(period);
        // Seeding from the pitch gives a repeated note the same noise burst each time.
        Lcg noise{static_cast<uint32_t>(hz * 1000)};
        for (double& v : line) {
            v = (noise.next() % 2001) / 1000.0 - 1.0;
        }
        for (size_t i = 0; i < count; ++i) {
            const size_t k = i % period;
            const double v = line[k];
            // Averaging neighbours removes high frequencies first, and the 0.996 factor makes the
            // whole string die away.
            line[k] = 0.996 * 0.5 * (v + line[(k + 1) % period]);
            out[first + i] += gain * v * envelope(i / double(SAMPLE_RATE), length, 0.002, 0.02);
        }
        return;
    }
    double phase = 0.0;
    double smoothed = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double t = i / double(SAMPLE_RATE);
        double v = 0.0;
        switch (voice) {
        case Voice::Square:
            v = phase < duty ? 1.0 : -1.0;
            break;
        case Voice::Triangle:
            v = 4.0 * std::fabs(phase - 0.5) - 1.0;
            break;
        default:
            v = std::sin(2 * M_PI * phase);
            break;
        }
        // A gentle low-pass takes the edge off the naive square.
        smoothed += 0.45 * (v - smoothed);
        const double decay = std::exp(-t * 2.5);
        // The decay term takes the level from 1.0 towards 0.6, so a held note softens but does not
        // vanish before its release.
        out[first + i] += gain * smoothed * envelope(t, length, 0.005, 0.04) * (0.6 + 0.4 * decay);
        phase += hz / SAMPLE_RATE;
        // Phase must stay in [0, 1), because the square and triangle formulas read it as a
        // fraction of one cycle.
        phase -= std::floor(phase);
    }
}

// Scales by the largest sample found before fading, so the fades can only lower the final peak. A
// silent buffer gets scale 0, which avoids dividing by zero. The fades last 220 and 882 samples,
// and the last sample is exactly 0.
void fadeAndNormalise(Buffer& out, double peak) {
    double maxAbs = 0.0;
    for (double v : out) {
        maxAbs = std::max(maxAbs, std::fabs(v));
    }
    const double scale = maxAbs > 0 ? peak / maxAbs : 0.0;
    const size_t fadeIn = SAMPLE_RATE / 100, fadeOut = SAMPLE_RATE / 25;
    for (size_t i = 0; i < out.size(); ++i) {
        double g = scale;
        if (i < fadeIn) {
            g *= double(i) / fadeIn;
        }
        if (out.size() - i <= fadeOut) {
            g *= double(out.size() - 1 - i) / fadeOut;
        }
        out[i] *= g;
    }
}

void write(const Buffer& samples, const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    SF_INFO info{};
    info.samplerate = SAMPLE_RATE;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        // A failed open leaves no handle to ask, so the null argument fetches the library's latest
        // open error.
        std::fprintf(stderr, "Could not write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        std::exit(1);
    }
    std::vector<short> pcm(samples.size());
    std::transform(samples.begin(), samples.end(), pcm.begin(), [](double v) {
        // Clamping comes before the conversion so that a value beyond full scale cannot overflow a
        // short.
        return static_cast<short>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
    });
    const sf_count_t written = sf_write_short(file, pcm.data(), static_cast<sf_count_t>(pcm.size()));
    sf_close(file);
    if (written != static_cast<sf_count_t>(pcm.size())) {
        std::fprintf(stderr, "Could not write all of %s\n", path.c_str());
        std::exit(1);
    }
    std::printf("Wrote %s\n", path.c_str());
}

// One tune per meta level: 8 bars of 4 beats over a chord progression, a melody of eighth notes
// drawn from the chords and the scale, a bass line, and a plucked arpeggio on the later tunes.
Buffer tune(int level) {
    static const int MAJOR[7] = {0, 2, 4, 5, 7, 9, 11};
    static const int MINOR[7] = {0, 2, 3, 5, 7, 8, 10};
    static const int PROGRESSIONS[7][8] = {{0, 4, 5, 3, 0, 4, 3, 0}, {0, 5, 3, 4, 0, 5, 3, 4},
                                           {0, 3, 4, 0, 5, 3, 4, 0}, {0, 6, 5, 4, 0, 6, 3, 4},
                                           {0, 4, 5, 3, 0, 3, 4, 0}, {0, 5, 1, 4, 0, 5, 4, 0},
                                           {0, 3, 0, 4, 5, 3, 4, 0}};
    static const int ROOTS[7] = {60, 57, 62, 59, 64, 61, 65};
    const bool minor = level % 2 == 1;
    const int* scale = minor ? MINOR : MAJOR;
    const int root = ROOTS[level];
    // Tempo climbs with the level, from 112 beats per minute at level 0 to 184 at level 6.
    const double beat = 60.0 / (112 + 12 * level);
    Lcg rng{0x5eed0000u + static_cast<uint32_t>(level) * 7919u};

    // Turns a scale degree, which may be negative or above 6, into a note number. Degree -1 wraps
    // to 6 with octaves = -1, so in a major key it gives root - 12 + 11, one semitone below the
    // root.
    auto degreeToNote = [&](int degree, int octave) {
        const int wrapped = ((degree % 7) + 7) % 7;
        const int octaves = (degree - wrapped) / 7;
        return root + 12 * (octave + octaves) + scale[wrapped];
    };

    Buffer out;
    int melodyDegree = 7;
    for (int bar = 0; bar < 8; ++bar) {
        const int chord = PROGRESSIONS[level][bar];
        for (int b = 0; b < 4; ++b) {
            const double t = (bar * 4 + b) * beat;
            // The bass alternates between the chord's root and its fifth, four degrees higher.
            const int bassDegree = chord + ((b % 2 == 1) ? 4 : 0);
            addNote(out, Voice::Triangle, midiToHz(degreeToNote(bassDegree, -2)), t, beat * 0.9, 0.55);
            if (level >= 2) {
                const int arp = chord + 2 * (b % 3);
                addNote(out, Voice::Pluck, midiToHz(degreeToNote(arp, 0)), t + beat / 2, beat * 0.5, 0.25);
            }
        }
        for (int e = 0; e < 8; ++e) {
            const double t = (bar * 8 + e) * beat / 2;
            const bool lastBar = bar == 7;
            if (lastBar && e >= 4) {
                break;
            }
            // The draw happens only for off-beat eighths before the last bar, and about 3 in 10
            // become rests. Adding or reordering draws changes the rest of the melody.
            if (!lastBar && e % 2 == 1 && rng.below(10) < 3) {
                continue;
            }
            if (e % 4 == 0) {
                // Strong beats land on a chord tone near the previous note.
                const int tones[3] = {chord, chord + 2, chord + 4};
                // Starts from the chord root in a nearby octave, then tries each chord tone up to
                // two octaves either way. From degree 7 over chord 4, tones 6 and 8 are equally
                // near, and the strict comparison keeps 6, found first.
                int best = tones[0] + 7 * ((melodyDegree - tones[0]) / 7);
                for (int tone : tones) {
                    for (int shift = -14; shift <= 14; shift += 7) {
                        if (std::abs(tone + shift - melodyDegree) < std::abs(best - melodyDegree)) {
                            best = tone + shift;
                        }
                    }
                }
                melodyDegree = best;
            } else {
                melodyDegree += rng.below(5) - 2;
            }
            // Keeps the random walk from drifting out of a range of ten degrees.
            melodyDegree = std::clamp(melodyDegree, 3, 12);
            const double length = lastBar ? beat * 2 : beat / 2 * 0.92;
            const int note = lastBar ? degreeToNote(7, 0) : degreeToNote(melodyDegree, 0);
            addNote(out, Voice::Square, midiToHz(note), t, length, 0.35, level % 3 == 0 ? 0.25 : 0.5);
        }
    }
    // Fixes the length at exactly 32 beats, filling any gap after the last note with silence.
    out.resize(static_cast<size_t>(32 * beat * SAMPLE_RATE), 0.0);
    fadeAndNormalise(out, TUNE_PEAK);
    return out;
}

// A rising major arpeggio whose main notes start 0.06 s apart but all end at 0.42 s, so they pile
// up into a chord. A quieter copy an octave higher fades sooner.
Buffer success() {
    Buffer out;
    const int notes[4] = {76, 80, 83, 88};
    for (int i = 0; i < 4; ++i) {
        addNote(out, Voice::Sine, midiToHz(notes[i]), i * 0.06, 0.42 - i * 0.06, 0.6);
        addNote(out, Voice::Sine, midiToHz(notes[i] + 12), i * 0.06, 0.3 - i * 0.05, 0.2);
    }
    fadeAndNormalise(out, EFFECT_PEAK);
    return out;
}

Buffer failure() {
    const size_t count = static_cast<size_t>(0.42 * SAMPLE_RATE);
    Buffer out(count, 0.0);
    double phase1 = 0.0, phase2 = 0.0, smoothed = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double t = i / double(SAMPLE_RATE);
        // The pitch slides down exponentially from 200 Hz to 90 Hz over the sound's length.
        const double hz = 200.0 * std::pow(0.45, t / 0.42);
        const double saw = (2 * phase1 - 1) + (2 * phase2 - 1);
        smoothed += 0.3 * (saw - smoothed);
        out[i] = smoothed * envelope(t, 0.42, 0.01, 0.12);
        phase1 += hz / SAMPLE_RATE;
        phase1 -= std::floor(phase1);
        // The second sawtooth runs 1.3% sharp, so the two drift in and out of step and sound
        // rough.
        phase2 += hz * 1.013 / SAMPLE_RATE;
        phase2 -= std::floor(phase2);
    }
    fadeAndNormalise(out, EFFECT_PEAK);
    return out;
}

// Three short notes lead to a long fourth at 0.39 s, where a sustained major chord joins it. Both
// end at 1.01 s.
Buffer newLevel() {
    Buffer out;
    const int notes[4] = {67, 72, 76, 79};
    const double starts[4] = {0.0, 0.13, 0.26, 0.39};
    for (int i = 0; i < 4; ++i) {
        const double length = i == 3 ? 0.62 : 0.14;
        addNote(out, Voice::Square, midiToHz(notes[i]), starts[i], length, 0.4, 0.3);
        addNote(out, Voice::Triangle, midiToHz(notes[i] - 12), starts[i], length, 0.5);
    }
    for (int n : {60, 64, 67}) {
        addNote(out, Voice::Triangle, midiToHz(n), 0.39, 0.62, 0.25);
    }
    fadeAndNormalise(out, EFFECT_PEAK);
    return out;
}

} // namespace

// The first seven entries of SOUND_FILES must be the tunes in level order. The bound of 7 also
// matches the rows of PROGRESSIONS and ROOTS, which tune indexes without a check.
void synthesiseAll(const std::string& outputDir) {
    for (int level = 0; level < 7; ++level) {
        write(tune(level), outputDir + "/" + DiceTables::SOUND_FILES[level]);
    }
    write(success(), outputDir + "/" + DiceTables::SOUND_FILES[DiceTables::SOUND_SUCCESS]);
    write(failure(), outputDir + "/" + DiceTables::SOUND_FILES[DiceTables::SOUND_FAILURE]);
    write(newLevel(), outputDir + "/" + DiceTables::SOUND_FILES[DiceTables::SOUND_NEW_LEVEL]);
}

} // namespace Sounds

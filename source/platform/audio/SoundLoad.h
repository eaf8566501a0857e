#pragma once

#include <string>
#include <vector>

// Turns a sound file into one OpenAL buffer attached to a new OpenAL source. Names ending in
// ".ogg" (any letter case) are decoded with libvorbisfile; everything else with libsndfile, as the
// music stream does (WAV of 8 to 32 bits, float or extensible, mono or stereo, and the other
// formats it reads).
// Every failure raises EngineError and releases the OpenAL names it had generated.
namespace SoundLoad {

void loadSound(const char* fileName, unsigned* buffer, unsigned* source);
void loadWav(const std::string& fileName, unsigned& source, unsigned& buffer);
void loadOgg(const std::string& fileName, unsigned& source, unsigned& buffer);

// Decodes a whole Ogg Vorbis file into interleaved signed 16-bit little-endian samples.
// format is AL_FORMAT_MONO16 for one channel, AL_FORMAT_STEREO16 otherwise; streams with more
// than two channels are folded down to their front pair so they keep their length and pitch.
void loadOggPrivate(const std::string& fileName, std::vector<char>& data, int& format, int& frequency);
// The same for everything else, through libsndfile. A WAV whose header claims more samples than
// the file holds is refused before anything is read; memory grows only with what is decoded.
// Failures raise "Loading sound: " + fileName + ": " + the reason.
void loadWavPrivate(const std::string& fileName, std::vector<char>& data, int& format, int& frequency);

// Interleaved 16-bit frames of a Vorbis stream with more than two channels, in place, down to
// their front pair (with half the centre), so the sound keeps its length and pitch.
void foldToStereo(std::vector<char>& data, int channels);

// ALUT's own start and stop, kept here so that only this folder talks to ALUT.
bool initAlut(char* programName);
bool exitAlut();
std::string alutErrorText();

} // namespace SoundLoad

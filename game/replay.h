// Recorded games: every frame's input and everything the game takes from the clock and from
// random numbers, so that a replay plays the same game frame for frame. The file is versioned,
// compressed and checked; a damaged or foreign file is refused before anything is played.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame_input.h"

struct ReplayData {
  uint8_t build = 0;  // 0 karvola, 1 karvola-alt
  std::vector<FrameInput> frames;
  std::vector<uint32_t> ticks;   // every clock reading, in order
  std::vector<uint32_t> seeds;   // every reseeding of the random generator
  std::vector<float> randoms;    // every random number asked of the engine
  uint64_t endHash = 0;          // the game state's hash after the last frame
};

namespace replay {

inline constexpr uint16_t kFormatVersion = 1;
uint8_t ThisBuild();

// The file's bytes; Decode refuses anything it cannot take whole, with the reason in `error`.
std::string Encode(const ReplayData& d);
bool Decode(std::string_view bytes, ReplayData& d, std::string* error);

bool Recording();
bool Replaying();

// A recording kept in memory until SaveRecording; false when the file's folder cannot take it.
bool StartRecording(const std::string& path, std::string* error);
bool SaveRecording(uint64_t endHash, std::string* error);
// Loads and checks the whole file.
bool StartReplay(const std::string& path, std::string* error);
// The replay has run all its frames, or ran short of what the game asked of it.
bool ReplayOver();
// Why a replay could not go on ("" while it can).
const std::string& ReplayFault();
uint64_t RecordedEndHash();

// The channels: live values pass through a recording; a replay answers from the file.
FrameInput NextInput();
void RecordInput(const FrameInput& f);
uint32_t Ticks(uint32_t live);
uint32_t Seed(uint32_t live);
float EngineRandom(float live);

// Tests: back to playing live, nothing recorded.
void Stop();

}  // namespace replay

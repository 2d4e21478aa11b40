// A 64-bit FNV-1a hash of the whole game state: every field of the state record and every pool,
// floats by their bits. Two runs that end with the same hash ended in the same world.
#pragma once

#include <cstdint>
#include <string>

uint64_t HashGameState();
// "frames N score S killed K state H": the line a recording and its replay end with.
std::string EndLine(uint64_t frames);

// The MP3Player class.
#pragma once
#include <cstdint>

#include "vantor.h"

namespace vantor {
// A new MP3Player object with one reference.
_MP3Player* NewMP3Player();
// Seconds as the player hands them out: whole, halves to the even one (150.5 gives 150).
int32_t WholeSeconds(double seconds);
}

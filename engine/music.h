// The MP3Player class.
#pragma once
#include "vantor.h"

namespace vantor {
// A new MP3Player object with one reference.
_MP3Player* NewMP3Player();
}

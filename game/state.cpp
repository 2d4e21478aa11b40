#include "state.h"

GameState G;
TextureSlots Tex;

void ResetGameState() { G = GameState{}; }

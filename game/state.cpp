#include "state.h"

GameState G;

void ResetGameState() { G = GameState{}; }

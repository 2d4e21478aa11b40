// Fallbacks for steps that a build leaves out; the real procedures replace them at link time.
#include "engine_api.h"
#include "state.h"
#include "steps.h"

#define WEAK __attribute__((weak))

WEAK void LoadTextures() {}
WEAK void LoadFonts() {}
WEAK void UnloadTextures() {}
WEAK void SetStartValues() { G.ZombieMax = 5; }
WEAK void GrowZombies(int) {}
WEAK void ReadKeyboard() {
  if (eng::GetKeyPressed(DIK_ESCAPE)) G.Running = false;
}
WEAK void DriveCar() {}
WEAK void UpdateCheckpoint() {}
WEAK void UpdateZombies() {}
WEAK void UpdateCamera() {}
WEAK void MoveScorePopups() {}
WEAK void DrawFrame() { eng::RenderAll(); }

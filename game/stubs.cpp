// Fallbacks for steps that a build leaves out; the real procedures replace them at link time.
#include "engine_api.h"
#include "state.h"
#include "steps.h"
#include "bullets.h"
#include "crates.h"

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

// Steps drawn inside the frame that other modules provide.
WEAK void UpdateCarGuns() {}
WEAK void UpdateCrate() {}
WEAK void UpdateBullets(bool, float, float, float, float) {}
WEAK void DrawFreezeBanner() {}
WEAK void DrawNitroBanner() {}
// Start mode only; the crate module supplies the whole blast.
WEAK void BombBlast(bool start, float x, float y) {
  if (!start || G.BombActive) return;
  G.BombActive = true;
  G.BombInner = 0;
  G.BombOuter = 0;
  G.BombX = x;
  G.BombY = y;
}

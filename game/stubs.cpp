// Fallbacks for steps that a build leaves out; the real procedures replace them at link time.
#include "engine_api.h"
#include "state.h"
#include "steps.h"
#include "bullets.h"
#include "crates.h"

#define WEAK __attribute__((weak))


// Steps drawn inside the frame that other modules provide.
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

/*
 * Fills the global texture slots and makes the game's font at start-up, empties the slots again at
 * shutdown, and turns the keyboard into game state. TextureTable pairs slots in Tex with their
 * files, and both LoadTextures and UnloadTextures walk it, so a texture added there is loaded and
 * dropped alike. ReadKeyboard is separate from that: RunFrame calls it once in each unpaused pass,
 * before the clock and the car move, and it leaves its results in G for those later steps. Some
 * keys act at once instead, such as the bomb.
 */
#include "load.h"

#include <string>

#include "crates.h"
#include "engine_api.h"
#include "frame_input.h"
#include "functions.h"
#include "replay.h"
#include "state.h"
#include "steps.h"

// Built afresh on each call. The entries hold addresses inside the global Tex, not textures, so a
// table made at shutdown reaches the same slots that were filled at start-up.
std::vector<TextureFile> TextureTable() {
  TextureSlots& t = Tex;
  std::vector<TextureFile> v;
  v.push_back({&t.texFontDefault, "textures\\font_default.dds", 0});
  // Car pictures count from 1, so texCar[0] gets no entry here; UnloadTextures handles it by name.
  for (int i = 1; i <= 10; ++i) v.push_back({&t.texCar[i], "textures\\car" + std::to_string(i) + ".dds", 0});
  v.push_back({&t.texCarTire, "textures\\car_tire.dds", 0});
  v.push_back({&t.texCarTireFlat, "textures\\car_tire_flat.dds", 0});
  v.push_back({&t.texCarGun, "textures\\cargun.dds", 0});
  v.push_back({&t.texBullet, "textures\\bullet.dds", 0});
  v.push_back({&t.texSkidmark, "textures\\skidmark.dds", 0});
  v.push_back({&t.texSpark, "textures\\spark.bmp", 0});
  v.push_back({&t.texBunkerF, "textures\\bunkerf.dds", 0});
  v.push_back({&t.texBunkerR, "textures\\bunkerr.dds", 0});
  v.push_back({&t.texSpikes, "textures\\spikes.dds", 0});
  v.push_back({&t.texZombieAni, "textures\\zombie_ani.dds", 0});
  v.push_back({&t.texZombieDead, "textures\\zombie_dead.dds", 0});
  v.push_back({&t.texBossAni, "textures\\boss_ani.dds", 0});
  v.push_back({&t.texBossFreeze, "textures\\boss_freeze.dds", 0});
  // The colour key changes partway through the set: z_dead_3.bmp still uses 0xFF00FF, z_dead_4.bmp
  // and later use 0xFF0000. A picture moved across that border needs the other key.
  for (int i = 1; i <= 8; ++i)
    v.push_back({&t.texZDead[i], "textures\\z_dead_" + std::to_string(i) + ".bmp", i <= 3 ? 0xFF00FF : 0xFF0000});
  v.push_back({&t.texGhost, "textures\\ghost.dds", 0});
  v.push_back({&t.texBlood[1], "textures\\blood_1.bmp", 0xFF00FF});
  v.push_back({&t.texAsfalt, "textures\\asfalt.bmp", 0});
  v.push_back({&t.texGround, "textures\\ground.bmp", 0});
  v.push_back({&t.texGroundSide, "textures\\ground_side.bmp", 0});
  v.push_back({&t.texGroundTopdown, "textures\\ground_topdown.bmp", 0});
  v.push_back({&t.texGroundCorner, "textures\\ground_corner.bmp", 0});
  v.push_back({&t.texGroundCorner2, "textures\\ground_corner2.bmp", 0});
  v.push_back({&t.texSteeringWheel, "textures\\steeringwheel.dds", 0});
  v.push_back({&t.texArrow, "textures\\arrow.dds", 0});
  v.push_back({&t.texMinimap, "textures\\minimap.dds", 0});
  v.push_back({&t.texDotRed, "textures\\dot_red.bmp", 0});
  v.push_back({&t.texDotGreen, "textures\\dot_green.bmp", 0});
  v.push_back({&t.texHpMain, "textures\\hp_main.bmp", 0xFFFFFF});
  v.push_back({&t.texHpCar, "textures\\hp_car.bmp", 0xFF00FF});
  v.push_back({&t.texHpTire, "textures\\hp_tire.bmp", 0xFF00FF});
  v.push_back({&t.texCheckpoint, "textures\\checkpoint.dds", 0});
  v.push_back({&t.texCheckpointArrow, "textures\\checkpoint_arrow.dds", 0});
  v.push_back({&t.texCheckpointPulse, "textures\\checkpoint_pulse.dds", 0});
  v.push_back({&t.texDotCheckpoint, "textures\\dot_checkpoint.dds", 0});
  v.push_back({&t.texSmeterMain, "textures\\smeter_main.dds", 0});
  v.push_back({&t.texSmeterArrow, "textures\\smeter_arrow.dds", 0});
  v.push_back({&t.texSmeterMax, "textures\\smeter_max.dds", 0});
  v.push_back({&t.texSmeterTurbo, "textures\\smeter_turbo.dds", 0});
  v.push_back({&t.texSmeterTurbobar, "textures\\smeter_turbobar.dds", 0});
  v.push_back({&t.texParticles, "textures\\particles.png", 0});
  v.push_back({&t.texLight, "textures\\light.dds", 0});
  v.push_back({&t.texCrate, "textures\\crate.bmp", 0});
  v.push_back({&t.texCrateBroken, "textures\\crate_broken.dds", 0});
  v.push_back({&t.texToolRepair, "textures\\tool_repair.dds", 0});
  v.push_back({&t.texToolNitro, "textures\\tool_nitro.dds", 0});
  v.push_back({&t.texToolBomb, "textures\\tool_bomb.dds", 0});
  v.push_back({&t.texToolTextFreeze, "textures\\Tool_text_freeze.dds", 0});
  v.push_back({&t.texToolTextNitro, "textures\\Tool_text_nitro.dds", 0});
  v.push_back({&t.texToolBullets, "textures\\tool_bullets.dds", 0});
  v.push_back({&t.texBombExplosion, "textures\\bomb_explosion.dds", 0});
  v.push_back({&t.texBonusBomb, "textures\\bonus_bomb.bmp", 0});
  v.push_back({&t.texBonusFroze, "textures\\bonus_froze.bmp", 0});
  v.push_back({&t.texBonusCargunl, "textures\\bonus_cargunl.bmp", 0});
  return v;
}

void LoadTextures() {
  for (auto& e : TextureTable()) eng::CreateTexture(*e.slot, e.file, e.transpColor);
}

void LoadFonts() { eng::CreateFont("normal", "Verdana", 7, false, false); }

namespace {
// Takes the slot by reference so that the global pointer itself becomes null. A second drop of the
// same slot then does nothing instead of releasing the texture twice.
void Drop(Texture*& t) {
  if (t) t->Release();
  t = nullptr;
}
}  // namespace

void UnloadTextures() {
  // Every slot, including the array elements that were never loaded.
  for (auto& e : TextureTable()) Drop(*e.slot);
  // The table begins these three arrays at index 1, so their element 0 has to be dropped
  // separately.
  Drop(Tex.texCar[0]);
  Drop(Tex.texZDead[0]);
  Drop(Tex.texBlood[0]);
}

namespace {
// Ordinary zombies alive follow the first living boss; index 0 is never made a follower.
void FollowTheBoss() {
  int top = UBound(G.Zombies);
  // -1 means no living boss was found. The function then returns with every Leader unchanged, so
  // zombies keep whatever leader they had.
  int boss = -1;
  for (int i = 0; i <= top; ++i) {
    if (G.Zombies[i].HP > 0 && G.Zombies[i].Kind == "boss") {
      boss = i;
      break;
    }
  }
  if (boss < 0) return;
  for (int i = 1; i <= top; ++i) {
    Zombie& z = G.Zombies[i];
    // An empty Kind marks an ordinary zombie. The boss is skipped explicitly so that it can't
    // become its own leader, and the dead are left alone.
    if (i != boss && z.HP > 0 && z.Kind.empty()) z.Leader = static_cast<int16_t>(boss);
  }
}
}  // namespace

void ReadKeyboard() {
  using input::KeyDown;
  using input::KeyPressed;
  // Has to come before the first key question, with EndFrame after the last one; a key added to
  // this step belongs between the two.
  input::BeginFrame();
  // A replay shows the game again: it leaves no screenshots behind.
  if (KeyPressed(KeySlot::Screenshot) && !replay::Replaying()) eng::SaveScreenshot();
  G.KeyUp = KeyDown(KeySlot::Up);
  G.KeyDown = KeyDown(KeySlot::Down);
  G.KeySpace = KeyDown(KeySlot::Space);
  G.KeyLeft = KeyDown(KeySlot::Left);
  G.KeyRight = KeyDown(KeySlot::Right);
  {
    bool rshift = KeyDown(KeySlot::RShift);
    bool lshift = KeyDown(KeySlot::LShift);
    bool up = KeyDown(KeySlot::TurboUp);
    // The two turbo controls cancel each other: left Shift with TurboUp gives true, right Shift
    // alone gives true, but all three together give true != true, which is false.
    G.TurboKey = (lshift && up) != rshift;
  }
  // KeyPressed stands first so that the key is asked about in every frame, even with no bombs left
  // or a blast still running. The count is above zero here, so taking one away can't make it
  // negative.
  if (KeyPressed(KeySlot::Bomb) && G.BombCount > 0 && !G.BombActive) {
    // Adding the scroll turns the car's screen position into a world position; 16 and 32 shift the
    // blast from that corner.
    BombBlast(true, G.CarX + G.ScrollX + 16, G.CarY + G.ScrollY + 32);
    G.BombCount = Add16(G.BombCount, -1);
  }
  {
    // Both keys are read into locals first. Calling KeyDown inside the || would skip the right key
    // whenever the left one is down.
    bool left = KeyDown(KeySlot::LCtrl);
    bool right = KeyDown(KeySlot::RCtrl);
    G.KeyFire = left || right;
  }
  G.KeyT = KeyDown(KeySlot::T);
  if (KeyDown(KeySlot::Y)) {
    // Runs in every frame the key is held and covers the whole array, dead zombies included.
    for (Zombie& z : G.Zombies) {
      z.TargetX = 1152;
      z.TargetY = 1152;
      z.HasTarget = true;
    }
  }
  if (KeyDown(KeySlot::G)) FollowTheBoss();
  G.KeyEquals = KeyDown(KeySlot::Equals);
  G.KeyR = KeyDown(KeySlot::R);
  G.KeyQ = KeyDown(KeySlot::Q);
  if (KeyDown(KeySlot::E)) G.TireHP1 = G.TireHP2 = G.TireHP3 = G.TireHP4 = 0;
  // Read with KeyDown, so the amount is added again for each frame the key stays down: 10 frames
  // give 500.
  if (KeyDown(KeySlot::Minus)) G.Nitro += 50;
  if (KeyDown(KeySlot::B)) G.CarHP = 14;
  // The counter stops at its limit rather than overflowing.
  if (KeyPressed(KeySlot::Zero)) G.BombCount = AddClamped16(G.BombCount, 1);
  if (KeyDown(KeySlot::Nine)) {
    G.Gun1Ammo += 10;
    G.Gun2Ammo += 10;
  }
  if (KeyDown(KeySlot::Eight)) G.FreezeTime += 50;
  // Only clears the flag. The rest of this RunFrame pass still runs and draws, and the loop in
  // GameMain stops afterwards.
  if (KeyPressed(KeySlot::Escape)) G.Running = false;
  input::EndFrame();
}

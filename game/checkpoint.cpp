/*
 * Runs one mission as a small state machine kept in G and advanced one step per UpdateCheckpoint
 * call. An empty CheckpointType with the fade at zero starts a mission, and time spent inside the
 * ring, or an idle limit, sets CheckpointDone. Only when the fade has fallen back to zero is the
 * payout made and the type cleared, which lets a later call start the next mission.
 */
#include "checkpoint.h"

#include <cmath>
#include <string>

#include "effects.h"
#include "engine_api.h"
#include "functions.h"
#include "random.h"
#include "state.h"

namespace {

bool CarInside() {
  return eng::GetDistance(G.CarX + 16, G.CarY + 32, G.CheckpointX + 64, G.CheckpointY + 64) < 64;
}

void NewMission() {
  G.CheckpointX = Rnd() * 2048;
  G.CheckpointY = Rnd() * 2048;
  G.CheckpointType = std::to_string(static_cast<int>(std::floor(2 * Rnd())) + 1);
  // A draw from 3/9 up to 4/9 replaces the 1 or 2 just chosen, one chance in nine.
  if (std::floor(9 * Rnd()) == 3) G.CheckpointType = "3";
  G.CheckpointDone = false;
  if (G.CheckpointType == "3") {
    // With no time there is no countdown and no popup in PayOut; this kind ends through
    // CheckpointHold or CheckpointIdle.
    G.CheckpointTime = 0;
    G.CheckpointHold = 50;
    G.CheckpointIdle = 100;
    G.CheckpointReward = 0;
    return;
  }
  float d = eng::GetDistance(G.CarX, G.CarY, G.CheckpointX, G.CheckpointY);
  bool red = G.CheckpointType == "2";
  G.CheckpointHold = red ? 50 : 0;
  G.CheckpointReward = red ? 50 : 25;
  // A ring 900 away gets 900 / 30 + 15 = 45, about 225 frames at 0.2 a frame; the count stands
  // still while the car is inside.
  G.CheckpointTime = d / 30 + 15;
}

void PayOut() {
  if (!G.CheckpointType.empty() && G.CheckpointTime > 0)
    AddScorePopup(G.CheckpointTime, G.CheckpointX + 64, G.CheckpointY + 64, 5);
  G.CheckpointDone = false;
  G.CheckpointType.clear();
  float k = static_cast<float>(IntDiv(G.CheckpointReward, 2));
  G.Gun1Ammo += k;
  G.Gun2Ammo += k;
  // A tank below 1 ends at 20 + 30 = 50; the 30 is added even when the reward is 0.
  if (G.Nitro < 1) G.Nitro = 20;
  G.Nitro += 30;
}

void Fade() {
  if (!G.CheckpointType.empty() && G.CheckpointFade < 100 && !G.CheckpointDone) {
    G.CheckpointFade += 1;
  } else if (G.CheckpointFade > 0 && G.CheckpointDone) {
    G.CheckpointFade -= 1;
    // These kinds lose 3 a frame, so a full fade-out takes 34 frames and the clamp below catches
    // the last step to -2.
    if (G.CheckpointType == "3" || G.CheckpointType == "5") G.CheckpointFade -= 2;
    if (G.CheckpointFade < 0) G.CheckpointFade = 0;
  }
}

// A fully shown ring of a fleeing kind moves straight away from the car's top-left corner.
void Flee(const char* type, float speed) {
  if (G.CheckpointType != type) return;
  if (!(G.CheckpointX > 0 && G.CheckpointX < 2304 && G.CheckpointY > 0 && G.CheckpointY < 2048)) return;
  if (G.CheckpointFade != 100) return;
  // The direction is undefined when the two corners coincide; the ring waits a frame.
  if (G.CarX == G.CheckpointX && G.CarY == G.CheckpointY) return;
  float a = eng::GetAngle(G.CarX, G.CarY, G.CheckpointX, G.CheckpointY);
  eng::GoToAngle(G.CheckpointX, G.CheckpointY, a, speed);
}

void Repair() {
  if (G.CarHP > 0 && G.CarHP < 100) {
    G.CarHP += 0.5f;
    if (G.CarHP > 100) G.CarHP = 100;
  }
  // A part at 0 stays dead: only values above 0 are raised.
  for (float* hp : {&G.TireHP1, &G.TireHP2, &G.TireHP3, &G.TireHP4})
    if (*hp > 0 && *hp < 99) *hp += 0.5f;
  for (float* hp : {&G.Gun1HP, &G.Gun2HP}) {
    if (*hp < 0) *hp = 0;
    if (*hp > 0 && *hp < 99) *hp += 0.5f;
  }
  G.Gun1Ammo += 1;
}

}  // namespace

void UpdateCheckpoint() {
  // NewMission must come before PayOut: a car still inside the ring after a payout can set
  // CheckpointDone again, and NewMission clears it before it could pay twice.
  if (G.CheckpointFade <= 0 && G.CheckpointType.empty()) NewMission();
  if (G.CheckpointFade <= 0 && G.CheckpointDone) PayOut();
  Fade();
  Flee("3", 1);
  if (G.CheckpointTime < 1 && (G.CheckpointType == "1" || G.CheckpointType == "2")) {
    G.CheckpointType = "5";
    G.CheckpointReward = 6;
    G.CheckpointHold = 20;
    G.CheckpointTime = 20;
  }
  Flee("5", 2);
  if (CarInside()) {
    if (G.CheckpointHold > 0)
      G.CheckpointHold -= 1;
    else
      G.CheckpointDone = true;
    if (G.CheckpointType == "3") Repair();
  } else {
    // The idle count runs only while the car is outside: 100 / 0.25 gives 400 frames before the
    // ring gives up.
    if (G.CheckpointType == "3") {
      if (G.CheckpointIdle > 0)
        G.CheckpointIdle -= 0.25f;
      else
        G.CheckpointDone = true;
    }
    if (!G.CheckpointType.empty() && !G.CheckpointDone && G.CheckpointTime > 0) {
      G.CheckpointTime = static_cast<float>(G.CheckpointTime - 0.2);
      if (G.CheckpointTime < 0) G.CheckpointTime = 0;
    }
  }
  G.CheckpointPulse -= 5;
  if (G.CheckpointPulse <= 0) G.CheckpointPulse = 140;
}

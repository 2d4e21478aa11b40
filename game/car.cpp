// One frame of driving: wear, smoke, steering, engine power, throttle and brakes, drift, the
// tyre and bumper records and the wreck; and the two guns mounted on the car.
#include "car.h"

#include <cmath>

#include "crates.h"
#include "effects.h"
#include "engine_api.h"
#include "functions.h"
#include "random.h"
#include "state.h"

namespace {

// PlaceAt receives the centre without rotating it and applies only the angle and distance relative
// to the car. Each probe therefore circles a fixed point of the car's box as CarAngle changes.
struct Probe {
  float dx, dy;    // centre relative to (CarX, CarY)
  float angle;     // offset angle relative to CarAngle
  float distance;  // negative: the opposite side
};

// Wear probes of tyres 1..4, around the car's centre.
constexpr Probe kWear[4] = {{16, 32, 68, 25}, {16, 32, 115, 26}, {16, 32, -70, 28}, {16, 32, -115, 28}};
constexpr Probe kEngine{1, 17, 90, 20};
constexpr Probe kExhaust{10, 17, -75, 33};
// With the distance negative, 110 and -36 give the same point as -70 and 36, the side where tyre
// 3's wear probe lies.
constexpr Probe kHub3{14, 23.5f, 110, -36};
constexpr Probe kHub4{14, 23.5f, 69, -36};

void At(const Probe& p, float& x, float& y) {
  PlaceAt(x, y, G.CarX + p.dx, G.CarY + p.dy, G.CarAngle + p.angle, p.distance);
}
// The two rear probes; their distance depends on the step that uses them.
void RearA(float distance, float& x, float& y) { At({10, 17, -60, distance}, x, y); }
void RearB(float distance, float& x, float& y) { At({10, 17, -120, distance}, x, y); }

// One pair of limits serves both axes, so the area is a square; a point exactly on a limit counts
// as inside.
bool Outside(float x, float y, float lo, float hi) { return x < lo || x > hi || y < lo || y > hi; }

// Returns a reference because the fence step in DriveCar writes through it. k runs from 1, while
// G.Tires is indexed from 0.
float& TireHP(int k) {
  switch (k) {
    case 1: return G.TireHP1;
    case 2: return G.TireHP2;
    case 3: return G.TireHP3;
    default: return G.TireHP4;
  }
}

// d is the gap in degrees between heading and movement. The flags set here last until step 19 of
// DriveCar, which lays the marks.
void DriftSmoke(float d) {
  float x, y;
  if (G.TireHP3 > 0) {
    G.SkidMark3 = true;
    RearA(24, x, y);
    SpawnParticle(1, x, y, 0, 0, d + 5, 1, 2.5f, 2, 3);
  } else {
    G.SkidMark3 = false;
  }
  if (G.TireHP4 > 0) {
    G.SkidMark4 = true;
    RearB(24, x, y);
    SpawnParticle(1, x, y, 0, 0, d + 5, 1, 2.5f, 2, 3);
  } else {
    G.SkidMark4 = false;
  }
}

// Turns the car almost on the spot when pulling away. The slower it goes, the harder it swings:
// 1.5 degrees a frame at speed 0, 1 at speed 1, nothing from 3 on.
void WheelSpin() {
  if (!(G.CarSpeed < 3 && G.KeyUp && G.CarHP > 0)) return;
  if (G.KeyLeft && RoundHalfEven(G.TireHP3) != 0) G.CarAngle -= (3 - G.CarSpeed) / 2;
  if (G.KeyRight && RoundHalfEven(G.TireHP4) != 0) G.CarAngle += (3 - G.CarSpeed) / 2;
  float x, y;
  if (G.TireHP3 > 0) {
    G.SkidMark3 = true;
    RearA(26, x, y);
    SpawnParticle(1, x, y, G.CarAngle, -1, 38, 1, 2.5f, 2, 3);
  } else {
    G.SkidMark3 = false;
  }
  if (G.TireHP4 > 0) {
    G.SkidMark4 = true;
    RearB(26, x, y);
    SpawnParticle(1, x, y, G.CarAngle, -1, 38, 1, 2.5f, 2, 3);
  } else {
    G.SkidMark4 = false;
  }
}

// The lock narrows with speed: at speed 10 the wheels go to about -34 on the left and 34 on the
// right. With that side's front tyre gone the limit is about 6, in steps of 1. Past the full lock
// the angle is pushed back by 2.
void Steer() {
  if (G.KeyLeft) {
    if (G.CarSpeed - 44 < G.SteerAngle) {
      if (G.TireHP1 > 0) {
        G.SteerAngle -= 2;
        if (G.CarSpeed < 0) G.SteerAngle -= 10;
      } else if (G.CarSpeed - 16 < G.SteerAngle) {
        G.SteerAngle -= 1;
      }
    } else {
      G.SteerAngle += 2;
    }
  }
  if (G.KeyRight) {
    if (44 - G.CarSpeed > G.SteerAngle) {
      if (G.TireHP2 > 0) {
        G.SteerAngle += 2;
        if (G.CarSpeed < 0) G.SteerAngle += 10;
      } else if (16 - G.CarSpeed > G.SteerAngle) {
        G.SteerAngle += 1;
      }
    } else {
      G.SteerAngle -= 2;
    }
  }
  // Each step tests the sign again and the two loops can hand over to each other. From 2 with no
  // key held: 0.5, -1, then 0.5, which the last line snaps to 0. Without that snap the wheels
  // would jitter around the centre.
  for (int n = 0; n < 2; ++n)
    if (G.SteerAngle > 0 && !G.KeyRight) G.SteerAngle -= 1.5f;
  for (int n = 0; n < 2; ++n)
    if (G.SteerAngle < 0 && !G.KeyLeft) G.SteerAngle += 1.5f;
  if (G.SteerAngle >= -1 && G.SteerAngle <= 1 && !G.KeyLeft && !G.KeyRight) G.SteerAngle = 0;
}

// Builds this frame's top speed afresh from CarMaxSpeed, each loss being taken from what the
// earlier ones left. Throttle must run after it.
void ComputeEnginePower() {
  G.EnginePower = G.CarMaxSpeed;
  // OffRoad1 and OffRoad2 are still last frame's values, as DriveCar sets them after the power and
  // throttle steps.
  if (G.OffRoad1) G.EnginePower = G.CarMaxSpeed - G.CarMaxSpeed / 100 * 10;
  if (G.OffRoad2) G.EnginePower -= G.EnginePower / 100 * 10;
  for (int k = 3; k <= 4; ++k) {
    float h = TireHP(k);
    // A rear tyre at 40 costs (100 - 40) / 3 = 20 percent, a dead one half. Two dead rear tyres
    // leave a quarter.
    if (h > 0)
      G.EnginePower -= (100 - h) / 3 * G.EnginePower / 100;
    else
      G.EnginePower -= G.EnginePower / 100 * 50;
  }
  // Tyre 2 with tyre 3: the drive loses its grip on both sides.
  if (G.TireHP3 <= 0 && G.TireHP2 <= 0) G.EnginePower = 0;
  // Each whole degree of drift costs one percent. The wrap makes 350 and 5 a gap of 15 instead of
  // 345.
  double t = std::trunc(std::fabs(std::floor(G.CarMoveAngle) - std::floor(G.CarAngle)));
  if (t > 180) t = 360 - t;
  G.EnginePower -= static_cast<float>(t * G.EnginePower / 100);
  if (G.CarHP <= 0) G.EnginePower -= G.EnginePower / 100 * 75;
  if (G.CarHP <= 0 && G.TireHP3 <= 0 && G.TireHP4 <= 0) G.EnginePower = 0;
}

void Throttle() {
  if (G.EnginePower > 0 && G.KeyUp && !G.KeyDown) {
    if (G.CarSpeed < G.EnginePower) {
      // The 5 keeps some push at full speed: with a maximum of 20, speed 5 gains 2 times CarAccel
      // and speed 20 still half of it.
      float i = (G.CarMaxSpeed - (G.CarSpeed - 5)) / 10 * G.CarAccel;
      if (G.OffRoad1 || G.OffRoad2) i /= 1.5f;
      G.CarSpeed += i;
    } else {
      G.CarSpeed -= G.CarAccel;
    }
    if (G.CarSpeed < 0) G.CarSpeed += 1.0f / 5;
  } else if (G.EnginePower > 0 && G.KeyDown) {
    if (G.CarSpeed > 0) {
      G.CarSpeed -= 1.0f / 7;
      if (G.KeyRight) G.CarAngle += G.CarSpeed / 6;
      if (G.KeyLeft) G.CarAngle -= G.CarSpeed / 6;
    }
    // Reverse tops out at half the engine power. The down key wins when both keys are held.
    if (-G.EnginePower / 2 < G.CarSpeed)
      G.CarSpeed -= G.CarAccel;
    else
      G.CarSpeed += G.CarAccel;
  } else {
    // Also reached with a key held when there is no engine power, so a dead drive just rolls out.
    if (G.CarSpeed > 0)
      G.CarSpeed -= 1.0f / 20;
    else if (G.CarSpeed < 0 && !G.KeyDown)
      G.CarSpeed += 1.0f / 30;
  }
}

void HandBrake() {
  if (!(G.CarSpeed > 1 && G.KeySpace)) return;
  G.CarSpeed -= 1.0f / 5;
  if (G.KeyRight) G.CarAngle += G.CarSpeed / 4;
  if (G.KeyLeft) G.CarAngle -= G.CarSpeed / 4;
  float x, y;
  if (G.TireHP4 > 0) {
    G.SkidMark4 = true;
    RearA(24, x, y);
    SpawnParticle(1, x, y, G.CarAngle, -1, 38, 1, 2.5f, 2, 3);
    // UpdateTires runs later in the frame, so the mark lies where the tyre was after the previous
    // frame.
    AddSkidMark(G.Tires[3].X, G.Tires[3].Y, G.CarMoveAngle + 90);
  } else {
    G.SkidMark4 = false;
  }
  if (G.TireHP3 > 0) {
    G.SkidMark3 = true;
    RearB(24, x, y);
    SpawnParticle(1, x, y, G.CarAngle, -1, 38, 1, 2.5f, 2, 3);
    AddSkidMark(G.Tires[2].X, G.Tires[2].Y, G.CarMoveAngle + 90);
  } else {
    G.SkidMark3 = false;
  }
}

// One or two steps of 2 towards the heading; a gap under 2 can stay because the steps cancel.
void DriftStep() {
  // The second test reads what the first has just changed: with a rate of 2, a movement angle of 0
  // and a heading of 1, it goes to 2 and back to 0.
  if (G.CarMoveAngle < G.CarAngle) G.CarMoveAngle += G.DriftRate;
  if (G.CarMoveAngle > G.CarAngle) G.CarMoveAngle -= G.DriftRate;
}

void Drift() {
  // Brings the angles within half a turn, so the drift closes the short way: movement 350 and
  // heading 10 become 350 and 370. Step 23 normalizes both afterwards.
  if (G.CarMoveAngle - 180 > G.CarAngle) G.CarAngle += 360;
  if (G.CarAngle - 180 > G.CarMoveAngle) G.CarMoveAngle += 360;
  DriftStep();
  if (std::fabs(G.CarMoveAngle - G.CarAngle) > 40) DriftStep();
  if (std::fabs(G.CarMoveAngle - G.CarAngle) > 80) {
    // The cap turns the car, not its path: the heading is held 80 degrees from the movement.
    if (G.CarAngle - G.CarMoveAngle > 80) G.CarAngle = G.CarMoveAngle + 80;
    if (G.CarAngle - G.CarMoveAngle < -80) G.CarAngle = G.CarMoveAngle - 80;
  }
}

// Mount points of tyres 1..4 around (CarX + 14, CarY + 26.5).
constexpr float kMountAngle[4] = {55, 127, 119, 59};
constexpr float kMountDistance[4] = {23, 23, -27, -27};

// A tyre with health is pinned to the car and copies its speed. Once its health is gone it keeps
// the last position, angle and speed and rolls off alone until it stops.
void UpdateTires() {
  for (int k = 1; k <= 4; ++k) {
    TireState& t = G.Tires[k - 1];
    float h = TireHP(k);
    t.Stopped = h <= 0 && t.Speed == 0;
    if (h > 0) {
      PlaceAt(t.X, t.Y, G.CarX + 14, G.CarY + 26.5f, G.CarAngle + kMountAngle[k - 1], kMountDistance[k - 1]);
      t.Angle = k <= 2 ? G.SteerAngle / 1.5f + G.CarAngle + 90 : G.CarAngle + 90;
      t.Speed = G.CarSpeed;
    } else if (!t.Stopped) {
      // Loses one to two percent a frame, which alone would never reach zero, hence the cut below
      // 1.
      t.Speed -= t.Speed / (Rnd() * 50 + 50);
      if (t.Speed > -1 && t.Speed < 1) t.Speed = 0;
      // Tyres 1 and 3 wander between -2 and 1 degrees, the others between -1 and 2, so the two
      // sides curve apart.
      t.Angle += (k == 1 || k == 3) ? Rnd() * 3 - 2 : Rnd() * 3 - 1;
      eng::GoToAngle(t.X, t.Y, t.Angle - 90, t.Speed);
    }
  }
}

void HubSparks() {
  // The chance is drawn every frame for each rear tyre, as the test reads all its terms.
  float x, y;
  // One of ten outcomes sparks. Moving the draw into the condition would skip it for a healthy
  // tyre and change the numbers later Rnd() calls get.
  bool spark3 = std::floor(Rnd() * 10) == 2;
  if (G.TireHP3 <= 0 && spark3 && G.CarSpeed > 3) {
    At(kHub3, x, y);
    SpawnParticle(6, x, y, G.CarMoveAngle - 180, 0, 30, 4, 2, 0, 0);
  }
  bool spark4 = std::floor(Rnd() * 10) == 2;
  if (G.TireHP4 <= 0 && spark4 && G.CarSpeed > 3) {
    At(kHub4, x, y);
    SpawnParticle(6, x, y, G.CarMoveAngle - 180, 0, 30, 4, 2, 0, 0);
  }
}

void Turbo() {
  if (G.TireHP1 > 0 || G.TireHP2 > 0 || G.TireHP3 > 0 || G.TireHP4 > 0) {
    if (G.Nitro > 0 && G.TurboKey) {
      G.Nitro -= 1;
      // The boost works below speed 13, but nitro burns above it too.
      if (G.CarSpeed * 10 < 130) G.CarSpeed += 1.0f / 3;
      if (G.TireHP4 > 0) AddSkidMark(G.Tires[3].X, G.Tires[3].Y, G.CarMoveAngle + 90);
      if (G.TireHP3 > 0) AddSkidMark(G.Tires[2].X, G.Tires[2].Y, G.CarMoveAngle + 90);
    }
    if (G.Nitro > 530) G.Nitro = 530;
  } else {
    G.TurboKey = false;
  }
}

void LaunchBumper(BumperState& b) {
  b.Active = true;
  b.X = G.CarX;
  b.Y = G.CarY;
  b.Dir = G.CarAngle;
  b.Rotation = G.CarAngle;
  b.Speed = G.CarSpeed;
}

// A bumper launched at speed 10 slides for 40 frames, and its spin fades with the speed. One
// launched in reverse moves a single frame, as its negative speed is then set to 0.
void FlyBumper(BumperState& b, float spin) {
  eng::GoToAngle(b.X, b.Y, b.Dir, b.Speed);
  b.Rotation += spin * b.Speed;
  b.Speed -= 0.25f;
  if (b.Speed < 0) b.Speed = 0;
}

void Bumpers() {
  BumperState& front = G.Bumpers[0];
  BumperState& rear = G.Bumpers[1];
  // Active is not cleared here, so a bumper launches once and goes on flying after the damage
  // stage changes.
  if (G.CarDamageStage == 9 && !front.Active) LaunchBumper(front);
  if (front.Active) FlyBumper(front, 2);
  if (G.CarDamageStage == 8 && !rear.Active) LaunchBumper(rear);
  if (rear.Active) FlyBumper(rear, -1);
}

}  // namespace

// The order matters: steering and power settle the speed, the speed moves the car, and only then
// are the tyres placed on it.
void DriveCar() {
  float x, y;
  // 1
  G.SkidMark3 = G.SkidMark4 = false;
  // 2: the spike fence chews tyres that leave the world
  for (int k = 1; k <= 4; ++k) {
    At(kWear[k - 1], x, y);
    // Full health of 100 lasts five frames outside. Health may end below zero, so a lost tyre is
    // tested with <= 0.
    if (Outside(x, y, -256, 2560) && TireHP(k) > 0) TireHP(k) -= 20;
  }
  // 3: damage smoke
  if (G.CarHP < 29) {
    At(kEngine, x, y);
    SpawnParticle(3, x, y, Rnd() * 360, 0.5f, 50, 1, 2, 0.5f, -1);
    if (G.CarHP < 15) {
      SpawnParticle(4, x, y, G.CarMoveAngle - Rnd() * 360, 1.0f / 7, 40, 1, 0.4f, 0.5f, 0.5f);
      SpawnParticle(5, x, y, Rnd() * 360, 0.5f, 30, 1, 1, 0.25f, 1);
    }
  }
  // 4: exhaust; a dead engine only coughs now and then
  if (G.CarHP > 0 || std::floor(Rnd() * 5) == 1) {
    At(kExhaust, x, y);
    SpawnParticle(0, x, y, G.CarMoveAngle, G.CarSpeed / 3, 50, 1, 3, 1, 2);
  }
  // 5: drift smoke
  float d = std::fabs(G.CarMoveAngle - G.CarAngle);
  // Angles of 355 and 5 give 350, which becomes 10. The threshold of 2 ignores the small gap
  // DriftStep can leave.
  if (d > 100) d = std::fabs(d - 360);
  if (d > 2) DriftSmoke(d);
  // 6: damaged front tyres pull to their side
  float p = (G.CarSpeed / 10) / 100;
  // At speed 10 a tyre at 50 pulls half a degree a frame; equal wear on both sides cancels out,
  // and reversing flips the pull.
  G.CarAngle -= p * (100 - G.TireHP1);
  G.CarAngle += p * (100 - G.TireHP2);
  // 7..11
  WheelSpin();
  Steer();
  G.CarAngle += (G.SteerAngle / 50) * (G.CarSpeed / 2);
  // 12..15
  ComputeEnginePower();
  Throttle();
  HandBrake();
  if (G.CarSpeed > 10 && (G.Nitro <= 0 || !G.TurboKey)) G.CarSpeed -= 1.0f / 8;
  // 16, 17
  if (G.CarSpeed == 0) G.CarMoveAngle = G.CarAngle;
  // Catches speeds from 0 up to 0.1. A slightly negative speed floors to -1 and is caught once
  // coasting has lifted it over zero.
  if (std::floor(G.CarSpeed * 10) == 0 && !G.KeyUp && !G.KeyDown) G.CarSpeed = 0;
  // 18: the rear tyres on the border ring slow the car
  At(kWear[2], x, y);
  G.OffRoad1 = Outside(x, y, -110, 2414);
  At(kWear[3], x, y);
  G.OffRoad2 = Outside(x, y, -110, 2414);
  // 19
  if (G.SkidMark3) AddSkidMark(G.Tires[2].X, G.Tires[2].Y, G.CarMoveAngle + 90);
  if (G.SkidMark4) AddSkidMark(G.Tires[3].X, G.Tires[3].Y, G.CarMoveAngle + 90);
  // 20, 21
  Drift();
  // 22
  G.CarX += static_cast<float>(G.CarSpeed * std::cos(G.CarMoveAngle * static_cast<double>(eng::Rad())));
  // The car travels along CarMoveAngle while it points along CarAngle; that difference is the
  // drift.
  G.CarY += static_cast<float>(G.CarSpeed * std::sin(G.CarMoveAngle * static_cast<double>(eng::Rad())));
  // 23
  NormalizeAngle(G.CarAngle);
  NormalizeAngle(G.CarMoveAngle);
  // 24..27
  UpdateTires();
  HubSparks();
  Turbo();
  Bumpers();
  // 28: the wreck, once
  if (G.CarHP <= 0 && G.TireHP3 <= 0 && G.TireHP4 <= 0 && !G.CarWrecked) {
    G.CarWrecked = true;
    G.TireHP1 = G.TireHP2 = 0;
    // The blast takes screen coordinates, hence the scroll; 16 and 32 are the centre the wear
    // probes use.
    BombBlast(true, G.CarX + G.ScrollX + 16, G.CarY + G.ScrollY + 32);
    G.BombCount = Add16(G.BombCount, -1);
  }
}

namespace {

// A gun that has come off shakes about while it still has bullets to fire.
void ShakeLooseGun(float& gx, float& gy, float& angle) {
  // The distance of -6 reverses the direction, so the gun hops 6 pixels somewhere within the half
  // circle from angle - 90 to angle + 89.
  float turn = std::floor(Rnd() * 180) + (angle - 180) - 90;
  PlaceAt(gx, gy, gx, gy, turn, -6);
  angle += std::floor(Rnd() * 30) - 15;
}

void DrawGun(float gx, float gy, float angle, float scaleWidth) {
  eng::Draw(Tex.texCarGun, G.ScrollX + gx, G.ScrollY + gy, 16, 64, angle, 100, 0, 0, scaleWidth, 32, -1, -1);
}

}  // namespace

void UpdateCarGuns() {
  // A first gun at exactly (0, 0) counts as not yet placed and gives both guns full health.
  if (G.Gun1X == 0 && G.Gun1Y == 0) G.Gun1HP = G.Gun2HP = 100;
  if (G.Gun1HP > 0) {
    PlaceAt(G.Gun1X, G.Gun1Y, G.CarX + 12, G.CarY + 16, G.CarAngle, 17);
    G.Gun1Angle = G.CarAngle - 90;
  } else if (G.Gun1Ammo > 0) {
    // FireGun uses up a loose gun's bullets by itself; when they are gone the gun lies still but
    // is still drawn.
    ShakeLooseGun(G.Gun1X, G.Gun1Y, G.Gun1Angle);
  }
  DrawGun(G.Gun1X, G.Gun1Y, G.Gun1Angle, 8);
  if (G.Gun2HP > 0) {
    float x, y;
    PlaceAt(x, y, G.CarX + 12, G.CarY + 16, G.CarAngle - 180, 18);
    // This shift stays along the X axis and does not turn with the car.
    G.Gun2X = x + 8;
    G.Gun2Y = y;
    G.Gun2Angle = G.CarAngle - 90;
  } else if (G.Gun2Ammo > 0) {
    ShakeLooseGun(G.Gun2X, G.Gun2Y, G.Gun2Angle);
  }
  DrawGun(G.Gun2X, G.Gun2Y, G.Gun2Angle, -8);
}

// The effect pools: particles, skid marks, blood splats and flying score numbers.
#pragma once
#include <cstdint>

// kind >= 0 adds a particle (layer ignored); a negative kind steps and draws them all for the
// layer (0 = first pass, anything else = second pass).
void SpawnParticle(int16_t kind, float x, float y, float direction, float speed, float life, float fadeHigh,
                   float fadeLow, float spin, float growth, int16_t layer = 0);
void DrawParticles(int16_t layer);  // SpawnParticle(-1, 0, 0, 0, 0, 100, 1, 1, 2, 0, layer)

// mode != 0 lays a mark at a tyre's world position; mode 0 fades and draws the marks.
void SkidMarks(int16_t mode, float x, float y, float angle);
void AddSkidMark(float x, float y, float angle);
void DrawSkidMarks();

// mode != 0 adds a splat; mode 0 fades and draws them.
void BloodSplatsStep(int16_t mode, float x, float y, float rotation);
void AddBloodSplat(float x, float y, float rotation);
void DrawBloodSplats();

// value > 0 adds a flying number at world (x, y); value <= 0 moves them (banking into Score).
void ScorePopupStep(float value, float x, float y, float speed);
void AddScorePopup(float value, float x, float y, float speed);
// MoveScorePopups() is declared in steps.h.

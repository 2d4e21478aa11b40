// The frame: camera, ground, decals, entities, car, effects and the head-up display.
#pragma once
// UpdateCamera, DrawFrame and MoveScorePopups are declared in steps.h.

// Screen position of a world point is visible for a ground tile / a 64 or 32 pixel entity.
bool GroundVisible(float sx, float sy);
bool EntityVisible(float wx, float wy, float size);

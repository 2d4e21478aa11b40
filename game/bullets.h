// The car guns' bullets.
#pragma once

// spawn = true adds one bullet at screen (x, y) flying along offset angle dir; false runs the
// frame's update (fire, hit, fly, draw).
void UpdateBullets(bool spawn, float x, float y, float dir, float speed);

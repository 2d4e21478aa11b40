// The crate with its bonus, the bomb blast and the two bonus banners; all run inside the frame
// drawing, the blast is also started by the keyboard and by the car's wreck.
#pragma once

void UpdateCrate();
// start = true begins a blast at screen (x, y) unless one runs; false advances and draws it.
void BombBlast(bool start, float x, float y);
void DrawFreezeBanner();
void DrawNitroBanner();

// How the game reaches the engine: the two objects, created on first use by class id, and thin
// calls that supply the optional arguments' defaults. A failed engine call ends the game with an
// error report, as the game has no error handling of its own. Tests install stand-ins.
#pragma once

#include <string>
#include <string_view>

#include "vantor.h"
#include "vantor_keys.h"

_Engine* EngineInst();
_Extra* ExtraInst();
// Drops both references (shutdown step 4).
void ReleaseEngineObjects();
// Tests: use these objects instead of creating the real classes (not owned; nullptr restores).
void SetEngineObjectsForTest(_Engine* engine, _Extra* extra);

// Ends the program with a fatal error report naming the call.
[[noreturn]] void GameFatal(const std::string& what, HRESULT hr);
inline void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) GameFatal(what, hr);
}

namespace eng {
void Draw(Texture*& tex, float X, float Y, float Width, float Height, float RotationAng = 0, int16_t AlphaTransp = 100,
          float SrcX = 0, float SrcY = 0, float scaleWidth = 0, float scaleHeight = 0, float centerRotationX = -1,
          float centerRotationY = -1);
void DrawText(Texture*& tex, std::string_view text, float X, float Y, float ScaleSize = 1, float RotationAng = 0,
              int16_t AlphaTransp = 100, float cRed = 255, float cGreen = 255, float cBlue = 255);
void DrawFont(std::string_view key, float X, float Y, float rectWidth, float rectHeight, std::string_view text,
              int32_t fntColor = -1, int32_t txtPosition = 0);
void CreateTexture(Texture*& tex, std::string_view fileName, int32_t transpColor = 0);
void CreateFont(std::string_view key, std::string_view fontName, int16_t size = 10, bool bold = false,
                bool italic = false);
void AmbientColor(double red, double green, double blue);
void RenderAll();
void SaveScreenshot();
bool GetKeyDown(int32_t key);
bool GetKeyPressed(int32_t key);
void SetMousePos(int32_t x, int32_t y);
void SetMouseHide(bool hide);
bool VantorStart(int32_t window, const std::string& appPath, bool fullScreen);
void VantorUnload();

void SetFPSLimit(int16_t fps);
int32_t GetFps();
float Rad();
float GetDistance(float X1, float Y1, float X2, float Y2);
float GetAngle(float X1, float Y1, float X2, float Y2);
void GoToAngle(float& X, float& Y, float Angle, float Speed = 1);
}  // namespace eng

struct PadFrame;

namespace eng {
// Pads, full screen and the rest of the engine's second interface, when the engine has one; an
// engine without it has no pads and keeps its window as it started.
bool HasEngine2();
void ReadPads(PadFrame& p);  // every pad taken together; not connected when there is none
bool SetFullScreen(bool on);
bool IsFullScreen();
void DrawRect(float x, float y, float width, float height, int32_t argb);

// The drawing of the last frame presented, kept so a pause can show it again (colours scaled by
// `light`, 0..1) without running any step of the game.
void DrawLastFrame(float light);
// Off: drawing members do nothing and frames are not presented (fast replays show some frames).
void SetDrawing(bool on);
// Off while the pause screen draws, so the kept frame stays the game's.
void SetFrameKeeping(bool on);
}  // namespace eng

// Packs alpha, red, green, blue (0..255 each) into one ARGB value.
inline int32_t ColorARGB(int a, int r, int g, int b) {
  return static_cast<int32_t>((static_cast<uint32_t>(a & 255) << 24) | (static_cast<uint32_t>(r & 255) << 16) |
                              (static_cast<uint32_t>(g & 255) << 8) | static_cast<uint32_t>(b & 255));
}

// The procedures the start-up, the main loop and the shutdown call, in the order they run.
#pragma once

// Start-up and shutdown
void LoadTextures();      // load.cpp
void LoadFonts();         // load.cpp
void UnloadTextures();    // load.cpp
void SetStartValues();    // start values of the effect arrays, car, stock, zombies and guns
void GrowZombies(int upperIndex);    // Zombies grows to 0..upperIndex, keeping its records
void ResizeZombies(int upperIndex);  // Zombies becomes 0..upperIndex; zombies cut off leave the books

// One frame
void ReadKeyboard();      // load.cpp
void UpdateClock();       // main.cpp
void DriveCar();          // car.cpp
void UpdateCheckpoint();  // checkpoint.cpp
void UpdateZombies();     // zombies.cpp
void UpdateCamera();      // render.cpp
void MoveScorePopups();   // render.cpp
void DrawFrame();         // render.cpp: ends with Engine.RenderAll

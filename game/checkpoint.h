// Checkpoint missions: one ring at a time that fades in, waits for the car (or runs from it),
// fades out when done and pays its reward.
#pragma once

void UpdateCheckpoint();  // main loop step e

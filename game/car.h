// The car: one frame of driving, and the two guns it carries.
#pragma once

void DriveCar();       // main loop step d
void UpdateCarGuns();  // called by the frame drawing: places and draws both guns

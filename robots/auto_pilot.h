// The auto pilot: turns a robot's points into the bike's controls every tick,
// through the same setters the player's keys use. It holds the robot at the
// start gate and launches it, follows the points at their recorded speeds
// while keeping off riders ahead and within the grip of the ground, prepares
// for jumps, and recovers a robot that stalled or lost its line.
#pragma once

struct Bike;

// Once per tick for each robot, before its bike step.
void auto_pilot(int slot);
// Throttle, brakes and clutch to go from speed v towards the target speed.
void speed_law(Bike *bike, float v, float target);
// The frame's place on the robot's points (fractional index), searched back
// from `index` - 1 while the points lie ahead of the frame.
double line_place(const Bike *bike, int index);

// Fills the race's robot seams, the rider model's line seam and the track's
// table release; the game calls it once at start-up.
void init_robots();

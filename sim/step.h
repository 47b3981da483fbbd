// The bike step: once per tick and bike, after the world step, the controls
// and the bodies' state become the forces, motors and one-tick joints that
// the next world step uses. The order of its parts is fixed; stored demos
// and the determinism test depend on it.
#pragma once

struct Bike;
struct Terrain;

// Puts the rider figure's feet behind the crash's foot placement; call once
// at start-up, before any bike crashes.
void init_bike_step(const Terrain *ground);

// The race tick's clock as the step sees it.
int step_tick();
int step_start_tick();

// One bike's step on the given ground.
void bike_step(Bike *bike, const Terrain &t);
// Removes what the solver's error correction leaves of the joints' internal
// forces, so that a bike cannot push itself along.
void cancel_joint_forces(Bike *bike);
// True when every body's position, rotation and velocities are finite.
bool bike_state_finite(const Bike *bike);

// The statues' shapes as the collision code takes them, and the tests of a
// bike against the ground and the scenery around it. Lifetime: the track.
#pragma once

struct Bike;

// Makes a collision copy of every statue shape; call after the track loads.
void build_scenery_shapes();
void free_scenery_shapes();
// Start-gate barriers and statues near the bike; records each hit statue's tick.
void collide_with_scenery(Bike *bike, int tick);
// The start-gate barriers only, to record which barrier a replayed rider
// leans on.
void collide_with_start_gates(Bike *bike, int tick);
// True while a tyre or a body shape touches the ground.
bool bike_touches_ground(const Bike *bike);

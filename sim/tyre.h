// The tyre's contact with the ground: a soft contact whose stiffness grows
// with the tyre's squash, friction from the surface's curve, and rolling
// resistance from the surface.
#pragma once

struct Bike;
struct Terrain;

// One contact for the wheel when its torus touches the ground, with the
// wheel's contact record filled; 0 and a load of 0 when it does not.
int tyre_contact(Bike *bike, int wheel, float friction_multiplier, const Terrain &t);

// Spring and damper of a tyre squashed by `depth` of its section radius.
struct TyreStiffness {
    double kp, kd;
};
TyreStiffness tyre_stiffness(double depth, double section_radius);

// The drawn rider: the feet (on the pegs, put down when dabbing, following
// the free foot points after a crash), the elbows and knees, the nine bone
// transforms of the skinned rider model and the pose of the head. Nothing
// here pushes on the world; the physics only takes the foot placement.
#pragma once

#include "sim/collision_math.h"

struct Bike;
struct Terrain;

struct FootPlacement {
    Vec3 foot[2];    // left, right, world
    float weight[2]; // how far each foot has left its peg, 0..1
};
FootPlacement place_feet(const Bike *bike, const Terrain &t);

enum RiderBone {
    bone_left_forearm,
    bone_right_forearm,
    bone_left_upper_arm,
    bone_right_upper_arm,
    bone_left_shin,
    bone_right_shin,
    bone_left_thigh,
    bone_right_thigh,
    bone_torso,
    bone_count
};

// A bone's joint in world and its rotation as three rows: the images of the
// model's x, y and z axes. A vertex p of bone b goes to R_b (p - c_b) + t_b.
struct FigureBone {
    float translation[3];
    float rotation[3][3];
};
void pose_figure(const Bike *bike, const Terrain &t, FigureBone out[bone_count]);

// The head's position and its axes (the columns of its rotation: the head
// model's x, y and z axes in world).
struct HeadPose {
    float position[3];
    float axes[3][3];
};
HeadPose pose_head(const Bike *bike);

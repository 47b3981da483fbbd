// Small helpers for reading and pushing the bike's bodies in the bike step:
// positions, velocities and axes as double vectors, and the temporary joints
// (springs, tethers, motors) that live for one world step.
#pragma once

#include <ode/ode.h>

#include "sim/collision_math.h"

inline Vec3 body_position(dBodyID b)
{
    return vec3(dBodyGetPosition(b));
}
inline Vec3 body_velocity(dBodyID b)
{
    return vec3(dBodyGetLinearVel(b));
}
inline Vec3 body_angular_velocity(dBodyID b)
{
    return vec3(dBodyGetAngularVel(b));
}
// A direction given in the body's axes, in world axes.
inline Vec3 body_axis(dBodyID b, double x, double y, double z)
{
    dVector3 v;
    dBodyVectorToWorld(b, x, y, z, v);
    return vec3(v);
}
// A point given in the body's axes, in world coordinates.
inline Vec3 body_point(dBodyID b, Vec3 p)
{
    dVector3 v;
    dBodyGetRelPointPos(b, p.x, p.y, p.z, v);
    return vec3(v);
}
inline Vec3 body_point_velocity(dBodyID b, Vec3 world_point)
{
    dVector3 v;
    dBodyGetPointVel(b, world_point.x, world_point.y, world_point.z, v);
    return vec3(v);
}
inline Vec3 model_offset(const float *to, const float *from)
{
    return vec3(to) - vec3(from);
}
inline double clampd(double v, double lo, double hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// A one-tick spring between two bodies (either may be null for the world):
// a frictionless soft contact pushing body1 along the normal by the depth.
void add_spring_contact(dBodyID body1, dBodyID body2, Vec3 position, Vec3 normal, double depth, double kp, double kd);
// A one-tick angular motor about one world axis between a body and the world.
void add_axis_motor(dBodyID body, Vec3 axis, double velocity, double max_force);

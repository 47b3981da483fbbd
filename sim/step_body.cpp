/*
 * Builds the temporary joints of the bike step in the shared contact group, so they act in the
 * next world step and go when the group is emptied.
 */
#include "sim/step_body.h"

#include "sim/world.h"

void add_spring_contact(dBodyID body1, dBodyID body2, Vec3 position, Vec3 normal, double depth, double kp, double kd)
{
    dContact c{};
    c.surface.mode = dContactSoftERP | dContactSoftCFM;
    c.surface.mu = 0;
    // ODE contacts take ERP and CFM, so the spring and damper constants are converted first.
    SoftParams soft = soft_params(kp, kd);
    c.surface.soft_erp = soft.erp;
    c.surface.soft_cfm = soft.cfm;
    c.geom.pos[0] = position.x;
    c.geom.pos[1] = position.y;
    c.geom.pos[2] = position.z;
    c.geom.normal[0] = normal.x;
    c.geom.normal[1] = normal.y;
    c.geom.normal[2] = normal.z;
    c.geom.depth = depth;
    dJointID j = dJointCreateContact(physics.world, physics.contacts, &c);
    dJointAttach(j, body1, body2);
}

void add_axis_motor(dBodyID body, Vec3 axis, double velocity, double max_force)
{
    dJointID j = dJointCreateAMotor(physics.world, physics.contacts);
    dJointAttach(j, body, nullptr);
    dJointSetAMotorNumAxes(j, 1);
    dJointSetAMotorAxis(j, 0, 0, axis.x, axis.y, axis.z);
    dJointSetAMotorParam(j, dParamVel, velocity);
    // A bounded torque: under a heavier load the body misses the velocity.
    dJointSetAMotorParam(j, dParamFMax, max_force);
}

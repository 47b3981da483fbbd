// Building a bike from its model: the bodies with their masses, then the
// joints. The bodies stand at their model positions when the joints are made,
// because ODE takes a joint's zero angle and position from the pose at which
// its anchor and axis are set.
#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "core/messages.h"
#include "sim/bike.h"
#include "sim/collision_shape.h"
#include "sim/setup.h"
#include "sim/world.h"

BikeSeams bike_seams;
// Static storage starts this at zero, so crashes get no extra delay until something fills it in.
int crash_extra_delay[crash_delay_count];

static const float *body_model_position(const BikeModel &m, int body)
{
    switch (body) {
    case body_frame:
        return m.frame_position;
    case body_front_wheel:
        return m.front_wheel_centre;
    case body_rear_wheel:
        return m.rear_wheel_centre;
    case body_steering:
        return m.steering_position;
    case body_lower_fork:
        return m.lower_fork_position;
    case body_swingarm:
        return m.swingarm_position;
    default:
        return m.rider_position;
    }
}

// A position in model space: it stays the same however far the bike has moved since.
const float *bike_body_rest_position(const Bike *bike, int body)
{
    return body_model_position(bike->model, body);
}

// dBodySetMass refuses a mass whose centre is not exactly at the body's
// origin; summing symmetric parts leaves rounding residue, so move it back.
static void centre_mass(dMass *m)
{
    // The translation carries the inertia along with the centre. Zeroing the centre alone would
    // leave an inertia that still belongs to the old point.
    dMassTranslate(m, -m->c[0], -m->c[1], -m->c[2]);
    m->c[0] = m->c[1] = m->c[2] = 0;
}

// The body ends up weighing hub_mass plus rim_mass, with the rim's share set out in the y-z plane
// because the wheel turns about x.
static void set_wheel_mass(dBodyID body, float rim_radius, float tyre_radius, float rim_mass, float hub_radius,
                           float hub_mass)
{
    dMass total;
    dMassSetSphereTotal(&total, hub_mass, hub_radius);
    // Sixteen small spheres on the rim stand in for the tyre: the inertia of a
    // ring without a ring primitive.
    for (int i = 0; i < 16; i++) {
        // Steps of 22.5 degrees close the circle: i = 0 lies at +y, i = 4 at +z and i = 8 at -y.
        double a = i * M_PI / 8;
        dMass part;
        dMassSetSphereTotal(&part, rim_mass / 16, tyre_radius);
        // Each part is moved before it is added, so dMassAdd sums inertias about the common origin
        // and the distance to the axle counts.
        dMassTranslate(&part, 0, rim_radius * std::cos(a), rim_radius * std::sin(a));
        dMassAdd(&total, &part);
    }
    centre_mass(&total);
    dBodySetMass(body, &total);
}

static void rotate_mass_about_x(dMass *m, double angle)
{
    dMatrix3 r;
    dRFromAxisAndAngle(r, 1, 0, 0, angle);
    dMassRotate(m, r);
}

// Models two equal tubes side by side, each with half of fork_mass. create_bodies uses it for the
// steering and the lower fork alike, so each of those bodies weighs the full fork_mass.
static void set_fork_mass(dBodyID body, const BikeModel &m)
{
    double radius = m.fork_leg_spacing / 8;
    double length = m.fork_length * 2 / 3;
    dMass total, leg;
    // Direction 2 lays the cylinder along y; the rotation further down relies on the tubes
    // starting upright.
    dMassSetCylinderTotal(&total, m.fork_mass / 2, 2, radius, length);
    dMassTranslate(&total, m.fork_leg_spacing / 2, 0, 0);
    dMassSetCylinderTotal(&leg, m.fork_mass / 2, 2, radius, length);
    dMassTranslate(&leg, -m.fork_leg_spacing / 2, 0, 0);
    dMassAdd(&total, &leg);
    const float *s = m.steering_position, *l = m.lower_fork_position;
    // Turn the tubes onto the steering axis.
    rotate_mass_about_x(&total, std::atan((l[2] - s[2]) / (l[1] - s[1])));
    centre_mass(&total);
    dBodySetMass(body, &total);
}

// Two boxes, each of swingarm_arm_mass, so the body weighs twice that figure. They are built along
// z and then tilted to the line from pivot to axle.
static void set_swingarm_mass(dBodyID body, const BikeModel &m)
{
    double w = m.frame_box[0];
    double dx = m.rear_wheel_centre[0] - m.swingarm_pivot[0];
    double dy = m.rear_wheel_centre[1] - m.swingarm_pivot[1];
    double dz = m.rear_wheel_centre[2] - m.swingarm_pivot[2];
    double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    dMass total, arm;
    dMassSetBoxTotal(&total, m.swingarm_arm_mass, w / 4, w / 4, length);
    dMassTranslate(&total, w / 2, 0, 0);
    dMassSetBoxTotal(&arm, m.swingarm_arm_mass, w / 4, w / 4, length);
    dMassTranslate(&arm, -w / 2, 0, 0);
    dMassAdd(&total, &arm);
    // The arms run from the pivot to the axle.
    rotate_mass_about_x(&total, -std::atan(dy / dz));
    centre_mass(&total);
    dBodySetMass(body, &total);
}

// Splits the rider between two bodies: at d = 0.4 the rider body gets 40% of his mass and the
// frame the other 60%. The sum stays the same for every d; only the balance and the inertia
// change.
static void apply_masses(Bike *bike, float d)
{
    bike->mass_distribution = d;
    const BikeModel &m = bike->model;
    dMass mass;
    dMassSetBoxTotal(&mass, m.frame_mass + (1 - d) * m.rider_mass, m.frame_box[0], m.frame_box[1], m.frame_box[2]);
    dBodySetMass(bike->bodies[body_frame], &mass);
    dMassSetSphereTotal(&mass, d * m.rider_mass, 1);
    dBodySetMass(bike->bodies[body_rider], &mass);
    bike->stability.total_mass = bike_total_mass(bike);
}

void set_bike_masses(Bike *bike, float d)
{
    // Written as a negated test so that NaN, which fails every comparison, also ends up at 0.33.
    if (!(d >= 0.33f))
        d = 0.33f;
    if (d > 0.5f)
        d = 0.5f;
    apply_masses(bike, d);
}

// Asks ODE for the current masses instead of adding up model values, so all the bodies must exist
// and have their final masses for the result to count.
float bike_total_mass(const Bike *bike)
{
    float total = 0;
    for (dBodyID body : bike->bodies) {
        dMass m;
        dBodyGetMass(body, &m);
        total += m.mass;
    }
    return total;
}

// Bodies are placed unrotated at their model positions, which create_joints then uses as world
// coordinates. The total that apply_masses stores on the way is provisional: the other five bodies
// still have ODE's default mass at that point, and create_bike takes the sum again.
static void create_bodies(Bike *bike)
{
    const BikeModel &m = bike->model;
    for (int i = 0; i < bike_body_count; i++) {
        bike->bodies[i] = dBodyCreate(physics.world);
        const float *p = body_model_position(m, i);
        dBodySetPosition(bike->bodies[i], p[0], p[1], p[2]);
        dMatrix3 identity;
        dRSetIdentity(identity);
        dBodySetRotation(bike->bodies[i], identity);
    }
    // The wheels spin fast enough that the plain rotation update would wobble them.
    dBodySetFiniteRotationMode(bike->bodies[body_front_wheel], 1);
    dBodySetFiniteRotationMode(bike->bodies[body_rear_wheel], 1);

    // A new bike carries a third of the rider's mass in the rider body, a
    // little below what the setting may choose.
    apply_masses(bike, 1.0f / 3);

    // These five masses are set once here; set_bike_masses later touches only the frame and the
    // rider.
    set_wheel_mass(bike->bodies[body_front_wheel], m.front_rim_radius, m.front_tyre_radius, m.front_rim_mass,
                   m.front_hub_radius, m.front_hub_mass);
    set_wheel_mass(bike->bodies[body_rear_wheel], m.rear_rim_radius, m.rear_tyre_radius, m.rear_rim_mass,
                   m.rear_hub_radius, m.rear_hub_mass);
    set_fork_mass(bike->bodies[body_steering], m);
    set_fork_mass(bike->bodies[body_lower_fork], m);
    set_swingarm_mass(bike->bodies[body_swingarm], m);
}

// The bodies are attached before the anchor and axis are set, because ODE converts both into the
// attached bodies' own frames. The angle is that of b1 relative to b2, so swapping the bodies
// would flip its sign.
static dJointID make_hinge(dBodyID b1, dBodyID b2, const float *anchor, double ax, double ay, double az)
{
    dJointID j = dJointCreateHinge(physics.world, nullptr);
    dJointAttach(j, b1, b2);
    dJointSetHingeAnchor(j, anchor[0], anchor[1], anchor[2]);
    dJointSetHingeAxis(j, ax, ay, az);
    return j;
}

static void create_joints(Bike *bike)
{
    const BikeModel &m = bike->model;
    dBodyID *b = bike->bodies;
    // Points from the lower fork up to the steering. The steering hinge and the fork slider share
    // it, so the fork slides along the line it turns about; ODE normalises its length.
    double axis[3];
    for (int k = 0; k < 3; k++)
        axis[k] = m.steering_position[k] - m.lower_fork_position[k];

    dJointID *j = bike->joints;
    j[joint_front_axle] = make_hinge(b[body_lower_fork], b[body_front_wheel], m.front_wheel_centre, 1, 0, 0);
    j[joint_rear_axle] = make_hinge(b[body_swingarm], b[body_rear_wheel], m.rear_wheel_centre, 1, 0, 0);

    j[joint_steering_head] =
        make_hinge(b[body_steering], b[body_frame], m.steering_position, axis[0], axis[1], axis[2]);
    // The stops allow 45 degrees of steering to either side of straight ahead.
    dJointSetHingeParam(j[joint_steering_head], dParamLoStop, -M_PI / 4);
    dJointSetHingeParam(j[joint_steering_head], dParamHiStop, M_PI / 4);

    j[joint_fork] = dJointCreateSlider(physics.world, nullptr);
    dJointAttach(j[joint_fork], b[body_steering], b[body_lower_fork]);
    dJointSetSliderAxis(j[joint_fork], axis[0], axis[1], axis[2]);
    dJointSetSliderParam(j[joint_fork], dParamBounce, 0);
    // The build pose is position 0 and stands for the fully extended fork. Compression moves the
    // steering down against the axis, so the position runs negative: with a travel of 1, a fork a
    // quarter compressed reads -0.25.
    dJointSetSliderParam(j[joint_fork], dParamLoStop, -m.fork_travel);
    dJointSetSliderParam(j[joint_fork], dParamHiStop, 0);

    j[joint_swingarm_pivot] = dJointCreateHinge(physics.world, nullptr);
    dJointAttach(j[joint_swingarm_pivot], b[body_swingarm], b[body_frame]);
    dJointSetHingeAnchor(j[joint_swingarm_pivot], m.swingarm_pivot[0], m.swingarm_pivot[1], m.swingarm_pivot[2]);
    dJointSetHingeParam(j[joint_swingarm_pivot], dParamBounce, 0);
    dJointSetHingeAxis(j[joint_swingarm_pivot], 1, 0, 0);
    // Zero is the pose at build time. A negative turn about x raises the rear axle, so the whole
    // range lies on the compression side; the stop is in radians.
    dJointSetHingeParam(j[joint_swingarm_pivot], dParamLoStop, -m.linkage_curve[2]);
    dJointSetHingeParam(j[joint_swingarm_pivot], dParamHiStop, 0);

    // The rider hangs on an anchor 50 ft ahead: swinging about its x axis
    // moves him almost straight up and down without turning him.
    j[joint_rider_mount] = dJointCreateHinge2(physics.world, nullptr);
    dJointAttach(j[joint_rider_mount], b[body_rider], b[body_frame]);
    // At that radius half a foot of vertical travel turns the rider by roughly 0.5 / 50 = 0.01
    // radians, a little over half a degree.
    dJointSetHinge2Anchor(j[joint_rider_mount], 0, m.rider_position[1], -50);
    const dReal axis1[3] = {0, 1, 1}, axis2[3] = {1, 0, 0};
    dJointSetHinge2Axes(j[joint_rider_mount], axis1, axis2);
    // Without a suffix these stops apply to the first axis, the slanted one. Both at zero lock it,
    // which leaves the turn about x as the only free movement.
    dJointSetHinge2Param(j[joint_rider_mount], dParamLoStop, 0);
    dJointSetHinge2Param(j[joint_rider_mount], dParamHiStop, 0);

    // ODE keeps these pointers and writes the joint forces through them at every step, so the Bike
    // must stay at its address for as long as its joints exist.
    for (int i = 0; i < bike_joint_count; i++)
        dJointSetFeedback(j[i], &bike->feedback[i]);
}

static void create_arrays(Bike *bike)
{
    for (int i = 0; i < 4; i++) {
        BikeArray &a = bike->arrays[i];
        a.element_size = i == 0 ? 4 : 20;
        a.capacity = 16;
        a.count = 0;
        // Room for 16 elements: 64 bytes for the first array and 320 for each of the others.
        a.data = allocate_or_die(static_cast<size_t>(a.capacity) * a.element_size);
    }
}

static const char *shape_name(const BikeModel &m, int body)
{
    switch (body) {
    case body_frame:
        return m.frame_shape;
    case body_front_wheel:
        return m.front_wheel_shape;
    case body_rear_wheel:
        return m.rear_wheel_shape;
    case body_steering:
        return m.steering_shape;
    case body_lower_fork:
        return m.lower_fork_shape;
    case body_swingarm:
        return m.swingarm_shape;
    default:
        return m.rider_shape;
    }
}

// Runs before the bodies are created, so the renderer's hook can rely on the model, shapes and
// number but not on any body.
static void prepare_files(Bike *bike, const char *number, const char *rider_texture, const char *head_texture,
                          const char *bike_texture, const char *wheel_texture)
{
    for (int i = 0; i < bike_body_count; i++) {
        const char *name = shape_name(bike->model, i);
        bike->resources.shapes[i] = name ? load_collision_shape(name) : nullptr;
    }
    // strncpy adds no terminator when the text fills the space, hence the explicit zero after it:
    // "12345678" is kept as "1234567".
    strncpy(bike->resources.number, number ? number : "", bike_number_length);
    bike->resources.number[bike_number_length] = 0;
    if (bike_seams.prepare_files)
        bike_seams.prepare_files(bike, rider_texture, head_texture, bike_texture, wheel_texture);
}

Bike *create_bike(const char *model_name, int slot, const char *number, const char *rider_texture,
                  const char *head_texture, const char *bike_texture, const char *wheel_texture)
{
    // Zeroed memory means that every handle not filled in yet reads as null.
    auto *bike = static_cast<Bike *>(allocate_zeroed(1, sizeof(Bike)));
    if (!bike)
        fatal_out_of_memory();
    // The bike gets its own copy of the model. It must come first, since the steps below take
    // their names, positions and masses from it.
    bike->model = model_for_bike(model_name ? model_name : "");
    prepare_files(bike, number, rider_texture, head_texture, bike_texture, wheel_texture);
    create_bodies(bike);
    create_joints(bike);
    create_arrays(bike);
    set_default_setup(bike);
    // Only now do all seven bodies have their real masses, so this replaces the provisional total.
    bike->stability.total_mass = bike_total_mass(bike);
    reset_bike(bike);
    bike->slot = slot;
    return bike;
}

void destroy_bike(Bike *bike)
{
    if (!bike)
        return;
    // Destroying a body only detaches its joints in ODE, so the joints still need destroying
    // themselves in the next loop.
    for (dBodyID body : bike->bodies)
        if (body)
            dBodyDestroy(body);
    for (dJointID joint : bike->joints)
        if (joint)
            dJointDestroy(joint);
    for (BikeArray &a : bike->arrays)
        release(a.data);
    // The hook still gets a readable Bike here; the memory that holds the handles is released
    // last.
    if (bike_seams.release_files)
        bike_seams.release_files(bike);
    for (CollisionShape *shape : bike->resources.shapes)
        free_collision_shape(shape);
    release(bike);
}

// The compiled-in list of bike models. Each BikeModel is the whole description
// of one bike: body geometry and masses, suspension, engine and drive line, the
// rider's proportions and the names of the files that draw and collide it.
// A Bike starts from a copy of its record, so code reads these values from the
// bike, never from the catalogue.
//
// Units: feet, slugs, seconds, radians; torques in lbf·ft, spring rates in
// lbf/ft, damping in lbf·s/ft. Bike axes: x to the rider's right, y up, z to
// the rear (the bike faces -z). Positions are in the bike's rest frame with
// the ground at y = 0.
#pragma once

inline constexpr int torque_table_size = 50; // one value per 500 rpm from 0 rpm
inline constexpr float torque_table_rpm_step = 500;
inline constexpr int max_gears = 6;
inline constexpr int rider_bone_count = 9;

struct BikeModel {
    const char *model_name;
    const char *engine_kind; // "450f", "250f", "250", "125" or "50"

    float front_wheel_centre[3];
    float front_rim_radius;  // distance of the tyre's mass ring from the axle
    float front_tyre_radius; // tyre section radius
    float front_rim_mass;    // rim and tyre
    float front_hub_radius;
    float front_hub_mass;
    float rear_wheel_centre[3];
    float rear_rim_radius;
    float rear_tyre_radius;
    float rear_rim_mass;
    float rear_hub_radius;
    float rear_hub_mass;

    float frame_position[3];
    float frame_mass;           // without the rider
    float frame_box[3];         // the x size is also the swingarm width
    float steering_position[3]; // also the steering-head anchor
    float swingarm_position[3];
    float swingarm_pivot[3];
    float lower_fork_position[3];
    float fork_leg_spacing; // tube radius is 1/8 of it
    float fork_length;      // tube length is 2/3 of it
    float fork_mass;
    float fork_spring_rate[2]; // softest, stiffest
    float fork_preload[2];
    float fork_oil_level[2];        // air gap
    float fork_hs_compression;      // high-speed compression damping base
    float fork_ls_compression_span; // low-speed compression adjustment span
    float fork_hs_rebound;
    float fork_ls_rebound_span;
    float fork_travel;
    float swingarm_arm_mass; // one of the two arms
    float shock_spring_rate[2];
    float shock_preload[2];
    float shock_hs_compression;
    float shock_ls_compression_span;
    float shock_hs_rebound;
    float shock_ls_rebound_span;
    float linkage_curve[7]; // the third value is also the swingarm's travel angle

    float primary_reduction;
    float front_sprocket; // countershaft sprocket teeth
    float rear_sprocket;
    float gear_ratios[max_gears]; // first to sixth; <= 0 means the gear does not exist
    float engine_inertia;
    float clutch_stiffness;
    float clutch_damping;
    float closed_throttle_torque[torque_table_size];
    float full_throttle_torque[torque_table_size];
    float shift_down_rpm;
    float shift_up_rpm;
    float limit_rpm; // not used by the physics

    float rider_travel_direction[3]; // relative to the frame; normalised when used
    float rider_position[3];
    float rider_travel_range[2]; // lowest, highest along the direction
    float rider_mass;

    const char *frame_model;
    const char *frame_shape;
    const char *bike_texture; // default
    const char *steering_model;
    const char *steering_shape;
    const char *lower_fork_model;
    const char *lower_fork_shape;
    const char *swingarm_model;
    const char *swingarm_shape;
    const char *front_wheel_model;
    const char *front_wheel_shape;
    const char *rear_wheel_model;
    const char *rear_wheel_shape;
    const char *wheel_texture; // default
    const char *head_model;
    const char *head_texture; // default
    const char *body_model;
    const char *body_fp_model; // first-person view
    const char *rider_shape;
    const char *rider_texture; // default
    const char *side_plates_model;
    const char *front_plate_model;
    const char *number_model;

    float neck[3]; // rider body frame
    float left_shoulder[3];
    float right_shoulder[3];
    float left_hip[3];
    float right_hip[3];
    float left_grip[3]; // steering body frame
    float right_grip[3];
    float left_peg[3]; // frame body frame
    float right_peg[3];
    float upper_arm_length;
    float forearm_length;
    float thigh_length;
    float shin_length;

    const float (*rider_bone_centres)[3]; // rider_bone_count rows, shared by all models
};

// Rest-pose centres of the drawn rider's nine bones, in the rider model's units.
extern const float rider_bone_rest_centres[rider_bone_count][3];

int bike_model_count();
const BikeModel &bike_model_at(int index); // list order

// First record whose name equals the name exactly (case-sensitive), or null.
const BikeModel *find_model(const char *name);
// Never null: the exact match, or a fallback with a message naming both.
const BikeModel &model_for_bike(const char *name);
const char *engine_kind(const BikeModel &model);
// Leading gears with a positive ratio.
int gear_count(const BikeModel &model);

// Readings for the setup menu; the position p is clamped to 0..1.
float fork_spring_kg_per_mm(const BikeModel &model, float p);
float shock_spring_kg_per_mm(const BikeModel &model, float p);
float fork_preload_mm(const BikeModel &model, float p);
float fork_oil_level_mm(const BikeModel &model, float p);
float shock_preload_mm(const BikeModel &model, float p);

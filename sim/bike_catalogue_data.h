// The catalogue's source table, private to the catalogue: the values of each
// engine class and one row per model in list order.
#pragma once

#include "sim/bike_catalogue.h"

struct EngineClass {
    const char *kind;
    float rider_mass;
    float engine_inertia;
    float clutch_stiffness;
    float clutch_damping;
    float primary_reduction;
    float front_sprocket;
    float rear_sprocket;
    float gear_ratios[max_gears];
    float shift_down_rpm;
    float shift_up_rpm;
    float limit_rpm;
    float fork_spring_rate[2];
    float shock_spring_rate[2];
    const float *closed_throttle_torque;
    const float *full_throttle_torque;
};

struct CatalogueRow {
    const char *model_name;
    int engine_class;
    float frame_mass;
    // 0 takes the class's value.
    float primary_reduction;
    float front_sprocket;
    float rear_sprocket;
    float torque_scale;
    float spring_scale;
    const char *frame_model;
    const char *bike_texture;
    const char *steering_model;
    const char *lower_fork_model;
    const char *swingarm_model;
    const char *side_plates_model;
    const char *front_plate_model;
};

extern const BikeModel shared_bike;
extern const EngineClass *engine_classes;
extern const CatalogueRow *catalogue_rows;
extern const int catalogue_row_count;

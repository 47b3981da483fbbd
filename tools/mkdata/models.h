// The generated models (".jm") and collision shapes (".shp"): the bike's
// bodies by family, wheels, the skinned rider with his helmet, and the track
// objects (start gate, hay bale, tuff block).
#pragma once

#include <string>
#include <vector>

#include "render/model.h"

// Picture areas shared by the generated models and textures.
namespace uv_area
{
// Bike textures
inline constexpr float plastic[4] = {0.06f, 0.06f, 0.44f, 0.44f};
inline constexpr float plate[4] = {0.56f, 0.06f, 0.94f, 0.44f};
inline constexpr float metal[4] = {0.06f, 0.56f, 0.44f, 0.94f};
inline constexpr float dark[4] = {0.56f, 0.56f, 0.94f, 0.94f};
} // namespace uv_area

// Model parts of one body of the bike in its own frame.
std::vector<ModelPart> bike_frame_model();
std::vector<ModelPart> bike_side_plates_model();
std::vector<ModelPart> bike_front_plate_model();
std::vector<ModelPart> bike_fork_upper_model();
std::vector<ModelPart> bike_fork_lower_model();
std::vector<ModelPart> bike_swingarm_model();
std::vector<ModelPart> wheel_model(float rim_radius, float tyre_radius);
std::vector<ModelPart> rider_body_model(bool first_person);
std::vector<ModelPart> rider_head_model();
std::vector<ModelPart> rider_plate_model();
std::vector<ModelPart> start_gate_model();
// A reflectivity above 0 makes it glossy: the sky is reflected on it.
std::vector<ModelPart> block_model(float width, float height, float length, float reflectivity);
// Course tape: a stake at each end of a `length` ft run of ribbon.
inline constexpr float tape_length = 16;
// The padded boards round a stadium's floor, the sponsor's banner on both faces.
inline constexpr float barrier_length = 16, barrier_height = 4, barrier_thickness = 1.2f;
std::vector<ModelPart> barrier_model();
std::vector<ModelPart> tape_model(float length);

// Adds every model and shape of the base data.
void add_models_and_shapes();

struct ShapeBall {
    float x, y, z, radius;
};
std::string shape_text(const std::vector<ShapeBall> &balls, float friction, float stiffness, float damping);

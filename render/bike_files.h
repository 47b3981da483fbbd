// The drawing files of a bike being built: its textures (the rider's choices,
// falling back to the model's defaults), the models drawn with them, the
// number-plate colours and texture, and the normal and specular companions.
// The loaders are replaceable so that the rules run without a GL context.
#pragma once

#include <cstdint>

#include "sim/bike_catalogue.h"

struct Model;

enum BikePartModel {
    bike_model_frame,
    bike_model_side_plates,
    bike_model_steering,
    bike_model_front_plate,
    bike_model_lower_fork,
    bike_model_swingarm,
    bike_model_front_wheel,
    bike_model_rear_wheel,
    bike_model_number,
    bike_model_body,
    bike_model_body_fp,
    bike_model_head,
    bike_part_model_count
};

// The order of the caller's texture names.
enum BikeTexture { bike_texture_rider, bike_texture_head, bike_texture_bike, bike_texture_wheels, bike_texture_count };

inline constexpr int plate_number_length = 7;
inline constexpr int number_plate_size = 128;

struct BikeGraphics {
    Model *models[bike_part_model_count];
    unsigned textures[bike_texture_count];
    const char *texture_names[bike_texture_count]; // the names in use after any fallback
    unsigned normal_maps[bike_texture_count];
    unsigned specular_maps[bike_texture_count];
    char number[plate_number_length + 1];
    uint8_t plate_background[3];
    uint8_t plate_foreground[3];
    unsigned number_plate;
};

struct BikeFileLoaders {
    unsigned (*load_texture)(const char *name);
    const char *(*texture_info)(unsigned texture);
    Model *(*load_model)(const char *model_file, const char *texture, bool warn);
    unsigned (*number_plate)(int width, int height, const char *text, const float background[3],
                             const float foreground[3]);
    unsigned (*normal_map)(const char *model_file, const char *texture);
    unsigned (*specular_map)(const char *model_file, const char *texture);
};
extern BikeFileLoaders bike_file_loaders;
BikeFileLoaders render_bike_file_loaders();

// Textures are the caller's names, each may be null (the model's default).
void prepare_bike_graphics(const BikeModel &model, const char *number, const char *const textures[bike_texture_count],
                           BikeGraphics *out);

// White plate, black digits, unless the texture's info text says otherwise.
void plate_colours(const char *info, uint8_t background[3], uint8_t foreground[3]);
// The first seven characters of the number.
void plate_number(const char *number, char out[plate_number_length + 1]);

// Lets every bike built from now on load its drawing files through the
// loaders above (the simulation alone builds bikes without them).
void install_bike_files();

/*
 * Fills a BikeGraphics in one pass: each group of models is loaded with its texture, then the
 * plate and the companion maps are made from what the groups ended up with. load_group stores the
 * textures and the names in use, so it has to run before the plate colours are read from the bike
 * texture and before the maps are looked up. Every load goes through the shared bike_file_loaders
 * table.
 */
#include "render/bike_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "render/model.h"
#include "render/texture.h"

namespace
{

unsigned load_texture_plain(const char *name)
{
    return load_texture(name);
}

unsigned number_plate_plain(int width, int height, const char *text, const float background[3],
                            const float foreground[3])
{
    return number_plate_texture(width, height, text, background, foreground);
}

// One texture with the models drawn in it. The first model decides, with the
// texture itself, whether the rider's choice works or the default is used.
struct Group {
    BikeTexture texture;
    const char *default_texture;
    int models[6];
    // A null file gives a null model; when the first is null, the texture alone decides.
    const char *files[6];
    int count;
};

void load_group(const Group &g, const char *requested, BikeGraphics *out)
{
    const BikeFileLoaders &l = bike_file_loaders;
    unsigned texture = requested ? l.load_texture(requested) : 0;
    const char *in_use = requested;
    for (int i = 0; i < g.count; i++)
        out->models[g.models[i]] = texture && g.files[i] ? l.load_model(g.files[i], requested, true) : nullptr;
    // The group falls back as a whole: if the requested bike texture loads but the frame model
    // does not, all six models are loaded again with the default texture. A later model that fails
    // does not cause this and stays null.
    if (!texture || (g.files[0] && !out->models[g.models[0]])) {
        texture = g.default_texture ? l.load_texture(g.default_texture) : 0;
        in_use = g.default_texture;
        for (int i = 0; i < g.count; i++)
            out->models[g.models[i]] =
                g.files[i] && g.default_texture ? l.load_model(g.files[i], g.default_texture, true) : nullptr;
    }
    // When the default fails too, the texture is 0 while its name may still be set, so the texture
    // is the one to test.
    out->textures[g.texture] = texture;
    out->texture_names[g.texture] = in_use;
}

bool read_tag_colour(const char *info, const char *tag, uint8_t colour[3])
{
    const char *at = strstr(info, tag);
    if (!at)
        return false;
    float v[3];
    // All three numbers must be read before colour is written, so an incomplete tag leaves it
    // untouched.
    if (sscanf(at + strlen(tag), "%f,%f,%f", &v[0], &v[1], &v[2]) != 3)
        return false;
    // The product is truncated: 0.5 gives 127, and anything above 1 gives 255.
    for (int i = 0; i < 3; i++)
        colour[i] = v[i] > 0 ? (uint8_t)(std::min(v[i], 1.0f) * 255) : 0; // also turns NaN into 0
    return true;
}

} // namespace

BikeFileLoaders render_bike_file_loaders()
{
    return BikeFileLoaders{load_texture_plain, texture_info,          load_model_variant,
                           number_plate_plain, load_model_normal_map, load_model_specular_map};
}
BikeFileLoaders bike_file_loaders = render_bike_file_loaders();

void plate_colours(const char *info, uint8_t background[3], uint8_t foreground[3])
{
    // Each default is replaced on its own: info with only a background tag keeps the black digits.
    uint8_t bg[3] = {255, 255, 255}, fg[3] = {0, 0, 0};
    if (info) {
        uint8_t read[3];
        if (read_tag_colour(info, "[numberbackground:", read))
            std::copy_n(read, 3, bg);
        if (read_tag_colour(info, "[numberforeground:", read))
            std::copy_n(read, 3, fg);
    }
    std::copy_n(bg, 3, background);
    std::copy_n(fg, 3, foreground);
}

void plate_number(const char *number, char out[plate_number_length + 1])
{
    // Null gives an empty string and "12345678" gives "1234567"; no more than seven characters are
    // read, so a full-length number needs no terminator.
    size_t n = number ? strnlen(number, plate_number_length) : 0;
    if (n)
        memcpy(out, number, n);
    out[n] = 0;
}

void prepare_bike_graphics(const BikeModel &m, const char *number, const char *const textures[bike_texture_count],
                           BikeGraphics *out)
{
    *out = BikeGraphics{};
    const Group groups[] = {
        {bike_texture_bike,
         m.bike_texture,
         {bike_model_frame, bike_model_side_plates, bike_model_steering, bike_model_front_plate, bike_model_lower_fork,
          bike_model_swingarm},
         {m.frame_model, m.side_plates_model, m.steering_model, m.front_plate_model, m.lower_fork_model,
          m.swingarm_model},
         6},
        {bike_texture_wheels,
         m.wheel_texture,
         {bike_model_front_wheel, bike_model_rear_wheel},
         {m.front_wheel_model, m.rear_wheel_model},
         2},
        {bike_texture_rider,
         m.rider_texture,
         {bike_model_number, bike_model_body, bike_model_body_fp},
         {m.number_model, m.body_model, m.body_fp_model},
         3},
        {bike_texture_head, m.head_texture, {bike_model_head}, {m.head_model}, 1},
    };
    for (const Group &g : groups)
        load_group(g, textures ? textures[g.texture] : nullptr, out);

    const char *info = bike_file_loaders.texture_info(out->textures[bike_texture_bike]);
    plate_colours(info, out->plate_background, out->plate_foreground);
    plate_number(number, out->number);
    float bg[3], fg[3];
    for (int i = 0; i < 3; i++) {
        bg[i] = out->plate_background[i] / 255.0f;
        fg[i] = out->plate_foreground[i] / 255.0f;
    }
    out->number_plate = bike_file_loaders.number_plate(number_plate_size, number_plate_size, out->number, bg, fg);

    // In BikeTexture order: each texture's maps are looked up with one model of its group, such as
    // the body for the rider.
    const char *map_models[bike_texture_count] = {m.body_model, m.head_model, m.frame_model, m.front_wheel_model};
    for (int t = 0; t < bike_texture_count; t++) {
        if (!out->textures[t])
            continue;
        out->normal_maps[t] = bike_file_loaders.normal_map(map_models[t], out->texture_names[t]);
        out->specular_maps[t] = bike_file_loaders.specular_map(map_models[t], out->texture_names[t]);
    }
}

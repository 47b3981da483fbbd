// Hooks the bike-file preparation into the building and destruction of bikes.
#include "render/bike_files.h"
#include "render/texture.h"
#include "sim/bike.h"

namespace
{

static_assert(bike_part_model_count <= (int)(sizeof(BikeResources::models) / sizeof(void *)));
static_assert(bike_texture_count == (int)(sizeof(BikeResources::textures) / sizeof(unsigned)));
static_assert(plate_number_length == bike_number_length);

void prepare_files(Bike *bike, const char *rider_texture, const char *head_texture, const char *bike_texture,
                   const char *wheel_texture)
{
    const char *textures[bike_texture_count] = {rider_texture, head_texture, bike_texture, wheel_texture};
    BikeGraphics g;
    prepare_bike_graphics(bike->model, bike->resources.number, textures, &g);
    BikeResources &r = bike->resources;
    for (int i = 0; i < bike_part_model_count; i++)
        r.models[i] = g.models[i];
    for (int t = 0; t < bike_texture_count; t++) {
        r.textures[t] = g.textures[t];
        r.texture_maps[t][0] = g.normal_maps[t];
        r.texture_maps[t][1] = g.specular_maps[t];
    }
    r.number_plate = g.number_plate;
}

// Models and textures are shared through their tables and go with their
// generation; only the plate was made for this bike alone.
void release_files(Bike *bike)
{
    BikeResources &r = bike->resources;
    if (r.number_plate && texture_backend.destroy)
        texture_backend.destroy(r.number_plate);
    r.number_plate = 0;
    for (void *&model : r.models)
        model = nullptr;
}

} // namespace

void install_bike_files()
{
    bike_seams.prepare_files = prepare_files;
    bike_seams.release_files = release_files;
}

// Textures: loading by name (each file read once per generation), preparing
// the mip chain and reductions, uploading with wrap and compression chosen
// from the name and the file's info text, animated `.seq` textures, `LINK`
// redirections, deletion by generation, the number-plate texture, normal and
// specular map names and the texture variant lists of the setup menus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/image.h"

// Upload flags.
inline constexpr int texture_hrepeat = 1;
inline constexpr int texture_vrepeat = 2;
inline constexpr int texture_may_compress = 4;
inline constexpr int texture_no_mipmaps = 8;

// The track-load counter: textures remember the generation they were loaded
// in; 0 is start-up. Part of the texture state so track loading can advance it.
struct TextureState {
    int generation = 0;
    unsigned long memory_used = 0; // bytes of texture memory in use
    int uploads = 0;               // uploads done, for the statistics display
};
extern TextureState texture_state;

// Loads a texture by name and returns its GL name, or 0 when the file cannot be
// read. `flags` are OR-ed into the wrap flags taken from the name. A leading
// "!" turns off the detail reduction for this load.
unsigned load_texture(const char *name, int flags = 0);
// Uploads prepared pixels (level 0 followed by its mip chain unless
// texture_no_mipmaps) and returns the texture name.
unsigned upload_image(const uint8_t *pixels, int width, int height, int channels, int flags);

const char *texture_name(unsigned texture); // name it was loaded from, or null
const char *texture_info(unsigned texture); // info text, "" when none
bool texture_has_tag(unsigned texture, const char *tag);

// Animated textures (`.seq`), stepped once per drawn frame with the race time in ticks.
void start_animation(unsigned texture, int time);
void stop_animation(unsigned texture);
void step_animations(int time);

// all = false frees every texture, image and animation of an old generation
// (neither 0 nor the current one); all = true frees everything.
void delete_textures(bool all);

// Colours are 0..1 RGB. The text is centred; colour escapes are skipped.
unsigned number_plate_texture(int width, int height, const char *text, const float background[3],
                              const float foreground[3]);
// Draws the plate into an RGBA image with its mip chain; no GL.
void render_number_plate(Image *image, int width, int height, const char *text, const float background[3],
                         const float foreground[3]);

// Normal and specular maps of a texture ("_norm", "_spec"), falling back to
// names made from the model file; 0 when none loads or shaders are off.
unsigned load_normal_map(const char *texture, const char *model);
unsigned load_specular_map(const char *texture, const char *model);
// Candidate file names in the order they are tried.
std::vector<std::string> map_candidates(const char *texture, const char *model, const char *suffix);

// Texture variant lists: entry 0 is "default" with no file (null).
struct TextureVariants {
    std::vector<const char *> files;
    std::vector<const char *> texts;
};
TextureVariants texture_variants(const char *prefix);
// The same over a given list of game names (in index order).
TextureVariants texture_variants_from(const char *prefix, const std::vector<std::string> &names);

// The GL side of textures, replaceable so that the loading logic runs in tests
// without a GL context. `levels` holds level 0 and the mip chain.
struct TextureBackend {
    unsigned (*create)(const uint8_t *levels, int width, int height, int channels, int flags, unsigned long *bytes);
    void (*update)(unsigned texture, const uint8_t *levels, int width, int height, int channels);
    void (*destroy)(unsigned texture);
};
extern TextureBackend texture_backend;
TextureBackend gl_texture_backend();

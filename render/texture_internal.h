// Shared between the texture files of render/. Not for other folders.
#pragma once

#include <string>
#include <vector>

#include "formats/image.h"

// 10 - model texture detail, clamped and rounded: top levels the detail
// setting lets us drop from large textures.
int texture_reduction_count();
// Whether the log level asks for the optional texture messages.
bool texture_verbose();

// Power of two, detail and content reduction, as done before every upload of
// a still texture. `name` is only used in messages.
void prepare_texture_image(Image *image, int reduction, const char *name);
// The resampling and reduction of images kept in memory and of `.seq` frames.
void prepare_memory_image(Image *image, int reduction);

// Wrap flags from the name: "-hrepeat.", "-vrepeat.", "-repeat.".
int wrap_flags_from_name(const char *name);

// Animations (render/seq.cpp). Returns the texture, 0 on failure (message shown).
unsigned load_animation(const uint8_t *data, size_t size, const char *name, int reduction, int flags);
void delete_animations(bool all, int generation);
void delete_images(bool all, int generation);
// Largest power of two not above the side.
int power_of_two_floor(int side);

// Images in memory and the decoders and writers of every picture format the
// game reads: PNG (through libpng), PPM, PGM, and our own predictive J6/J7
// format. Nothing here touches GL, so terrain, tools and tests decode images
// without a window. Upload and the texture tables live in render/texture.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DataStream;

// One picture. 8-bit images keep level 0 and, once built, every further mip
// level down to 1x1 right after it in `pixels`; rows run top to bottom without
// gaps. 16-bit grey images (terrain heights) keep their samples in `samples16`.
struct Image {
    int width = 0;
    int height = 0;
    int channels = 0; // 1 grey, 3 RGB, 4 RGBA
    int bits = 8;     // 8, or 16 for 16-bit grey
    bool has_mips = false;
    std::vector<uint8_t> pixels;
    std::vector<uint16_t> samples16;
    std::string info; // PNG text chunks and the ".info" side file
};

// Hostile headers must not make us allocate without bound: larger sides or
// areas are refused as unreadable.
inline constexpr int image_max_side = 16384;
inline constexpr int64_t image_max_texels = 16384LL * 16384;

// The text of the last decoding failure ("Can't parse PPM header", ...).
const char *image_error();

// Decoders over bytes already in memory. Each returns false (and sets
// image_error) on a bad or short file and leaves `out` empty.
bool read_png_memory(const uint8_t *data, size_t size, Image *out);        // 8-bit RGB or RGBA
bool read_png_grey16_memory(const uint8_t *data, size_t size, Image *out); // 16-bit grey
bool read_ppm_memory(const uint8_t *data, size_t size, Image *out);        // P3/P6 -> RGB
bool read_pgm_memory(const uint8_t *data, size_t size, Image *out);        // P2/P5 -> grey
bool read_j7_memory(const uint8_t *data, size_t size, Image *out);         // J6 -> RGB, J7 -> RGBA
// Any of the above, chosen by the file's first word; PNG when nothing else matches.
bool read_any_image_memory(const uint8_t *data, size_t size, Image *out);

// The same over an open stream (the rest of the stream is consumed).
bool read_png(DataStream *s, Image *out);
bool read_png_grey16(DataStream *s, Image *out);
bool read_ppm(DataStream *s, Image *out);
bool read_pgm(DataStream *s, Image *out);
bool read_j7(DataStream *s, Image *out);

// By file name ("@" names are game data). PNG info text gets the ".info" side
// file appended. read_image_file dispatches on content like the texture loader
// and builds the mip chain for RGB and RGBA images (not for grey ones).
bool read_png_file(const char *name, Image *out);
bool read_png_grey16_file(const char *name, Image *out);
bool read_ppm_file(const char *name, Image *out);
bool read_pgm_file(const char *name, Image *out);
bool read_image_file(const char *name, Image *out);

// Encoders of our own format; the channel count picks J6 (3) or J7 (4).
std::vector<uint8_t> encode_j7(const Image &image);

// Writers. The RGB writer takes rows bottom row first, as read back from the
// frame buffer, and stores them top row first. Both return false on failure.
bool write_png_rgb(const char *name, int width, int height, const uint8_t *rows_bottom_first);
bool write_png_grey16(const char *name, int width, int height, const uint16_t *samples);
// PNG files in memory, empty on failure. encode_png takes rows top row first,
// channels 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA; a non-empty text goes into
// one "Comment" tEXt chunk (the info text). The grey16 samples are in host
// order. The same pixels give the same bytes on every run.
std::vector<uint8_t> encode_png(int width, int height, int channels, const uint8_t *pixels,
                                const std::string &text = "");
std::vector<uint8_t> encode_png_rgb(int width, int height, const uint8_t *rows_bottom_first);
std::vector<uint8_t> encode_png_grey16(int width, int height, const uint16_t *samples);

// Mip chains of 8-bit RGB/RGBA images. Level sizes halve, never below 1.
size_t mip_chain_bytes(int width, int height, int channels); // every level
size_t mip_level_offset(int width, int height, int channels, int level);
int mip_level_count(int width, int height);
// Builds every level below 0. With max_alpha an RGBA level keeps the largest
// alpha of its four sources instead of their mean.
void build_mip_chain(Image *image, bool max_alpha = false);
// Uses the file's own levels laid out under level 0 ("[mip_custom]"); false
// when the height is not 3/2 of a level.
bool apply_custom_mips(Image *image);
// Nearest-texel resampling of level 0 to a new size (mips are dropped).
void resample_image(Image *image, int width, int height);
// Drops the top level; the image must have its mip chain.
void drop_top_level(Image *image);
// True when level 1 reproduces level 0 within 4 per channel (3:1 interpolation).
bool next_level_reproduces(const Image &image);
// RGB -> RGBA with alpha 255 (keeps the mip chain).
void widen_to_rgba(Image *image);

// The image table for the software ground texturing: 4 channels with mip
// chain, read once per name. Null when the file cannot be read.
const Image *load_image(const char *name);

// Reading the height field, its baked shading and its shadows.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nettle/ripemd160.h>
#include <vector>

#include "core/app.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "formats/image.h"
#include "track/ground.h"

// out must hold data_path_max bytes, and a longer path is cut to fit. A slash goes in only when
// dir is non-empty and does not end in one: "a" and "x.ppm" give "a/x.ppm", an empty dir gives the
// bare file name.
void ground_path(char *out, const char *dir, const char *file)
{
    size_t n = strlen(dir);
    const char *slash = n == 0 || dir[n - 1] == '/' ? "" : "/";
    snprintf(out, data_path_max, "%s%s%s", dir, slash, file);
}

// The result is always false, so a failed check can report and leave in one statement.
static bool refuse_header()
{
    show_message("Bad height field parameters");
    show_message("Error reading heights");
    return false;
}

bool read_terrain_header(DataStream *s, TerrainHeader *h)
{
    if (scan(s, "%d %f %f %f ", &h->size_exponent, &h->spacing, &h->min_height, &h->max_height) < 4)
        return refuse_header();
    // A hostile header must not make us allocate without bound or divide by nothing.
    if (h->size_exponent < 0 || h->size_exponent > terrain_max_exponent)
        return refuse_header();
    // 2 << exponent is the number of cells per side: exponent 6 gives 128 cells and 129 vertices.
    // The product is the world size that init_terrain computes, which can overflow even when the
    // spacing itself is finite.
    if (!std::isfinite(h->spacing) || !(h->spacing > 0) || !std::isfinite(h->spacing * (float)(2 << h->size_exponent)))
        return refuse_header();
    // Two finite heights can still lie too far apart: -3e38 and 3e38 differ by more than a float
    // can hold, and the sample step derived from that would be infinite.
    if (!std::isfinite(h->min_height) || !std::isfinite(h->max_height) || !std::isfinite(h->max_height - h->min_height))
        return refuse_header();
    return true;
}

namespace
{

// Both sample sources go through this record, so they scale and hash alike. read_heights must fill
// it before the first sample.
struct SampleReader {
    ripemd160_ctx digest;
    float base;
    float step;
};

// Hashes the low byte first whatever the machine's byte order, so equal samples give equal digests
// whether they came inline or from the picture.
void feed_sample(SampleReader *r, uint16_t v)
{
    uint8_t bytes[2] = {(uint8_t)(v & 0xff), (uint8_t)(v >> 8)};
    ripemd160_update(&r->digest, 2, bytes);
}

// Sample 0 gives the header's minimum and 65535 its maximum, up to rounding. For a range of 0 to
// 65.535 the step is 0.001, so sample 1000 becomes 1.0.
float sample_height(const SampleReader &r, uint16_t v)
{
    return r.base + (float)v * r.step;
}

bool read_inline_samples(Terrain *t, DataStream *s, SampleReader *r)
{
    int n = t->side;
    std::vector<uint8_t> row(2 * (size_t)n);
    for (int j = 0; j < n; j++) {
        if (get_block(s, row.data(), row.size()) != row.size()) {
            show_message("Error reading heights");
            return false;
        }
        for (int i = 0; i < n; i++) {
            // The low byte comes first: 0x34 0x12 reads as 0x1234.
            uint16_t v = (uint16_t)(row[2 * i] | row[2 * i + 1] << 8);
            feed_sample(r, v);
            t->heights[j * n + i] = sample_height(*r, v);
        }
    }
    return true;
}

// A smaller picture repeats its last row and column; a larger one is cut.
void read_png_samples(Terrain *t, const char *dir, SampleReader *r)
{
    char path[data_path_max];
    ground_path(path, dir, "terrain.png");
    Image image;
    int n = t->side;
    if (!read_png_grey16_file(path, &image) || image.width < 1 || image.height < 1 ||
        image.samples16.size() < (size_t)image.width * image.height) {
        log_printf("No heights in '%.950s': the ground is flat\n", path);
        // The load still succeeds here. No sample is fed, so the digest is that of empty input.
        for (int k = 0; k < n * n; k++)
            t->heights[k] = t->min_height;
        return;
    }
    for (int j = 0; j < n; j++) {
        // With 100 picture rows and n = 129, rows 100 to 128 all take picture row 99.
        const uint16_t *src = image.samples16.data() + (size_t)std::min(j, image.height - 1) * image.width;
        for (int i = 0; i < n; i++) {
            uint16_t v = src[std::min(i, image.width - 1)];
            feed_sample(r, v);
            t->heights[j * n + i] = sample_height(*r, v);
        }
    }
}

void log_digest(ripemd160_ctx *digest)
{
    uint8_t d[RIPEMD160_DIGEST_SIZE];
    ripemd160_digest(digest, sizeof d, d);
    if (app.flags.debug < 2)
        return;
    char text[2 * RIPEMD160_DIGEST_SIZE + 1];
    for (int k = 0; k < RIPEMD160_DIGEST_SIZE; k++)
        snprintf(text + 2 * k, 3, "%02x", d[k]);
    log_printf("%s\n", text);
}

} // namespace

bool read_heights(Terrain *t, DataStream *s, const char *dir)
{
    TerrainHeader h;
    if (!read_terrain_header(s, &h))
        return false;
    init_terrain(t, h.size_exponent, h.spacing);
    // init_terrain zeroes both limits, so the header's range has to be stored after it. The range
    // is taken as given, not measured from the samples.
    t->min_height = h.min_height;
    t->max_height = h.max_height;
    SampleReader r;
    ripemd160_init(&r.digest);
    r.base = h.min_height;
    r.step = (h.max_height - h.min_height) / 65535.0f;
    // One byte after the header picks the source: ':' means raw samples follow in this stream,
    // anything else means they are in terrain.png.
    if (get_byte(s) == ':') {
        if (!read_inline_samples(t, s, &r))
            return false;
    } else {
        read_png_samples(t, dir, &r);
    }
    log_digest(&r.digest);
    memcpy(t->loaded_heights, t->heights, sizeof(float) * t->side * t->side);
    return true;
}

// Needs the side and the shading array from init_terrain, so it runs after read_heights. The array
// is written only once every check has passed.
bool read_shading(Terrain *t, const char *dir)
{
    show_status_logged("Loading shading");
    char path[data_path_max];
    ground_path(path, dir, "shadingx2.ppm");
    DataStream *s = open_data(path, "rb");
    // Only the old full-intensity file needs halving into our storage.
    bool halve = false;
    if (!s) {
        ground_path(path, dir, "shading.ppm");
        s = open_data(path, "rb");
        halve = true;
        if (!s) {
            show_message("Can't open '%.950s'", path);
            return false;
        }
    }
    Image image;
    bool ok = read_ppm(s, &image);
    close_data(s);
    if (!ok || image.channels != 3) {
        show_message("Error reading shading");
        return false;
    }
    int n = t->side;
    if (image.width != n || image.height != n || image.pixels.size() < (size_t)n * n * 3) {
        show_message("Bad shading dimensions (%dx%d)", image.width, image.height);
        return false;
    }
    // Full white, 255, in the old file becomes 127 here.
    for (size_t k = 0; k < (size_t)n * n * 3; k++)
        t->shading[k] = halve ? image.pixels[k] >> 1 : image.pixels[k];
    return true;
}

// A missing file is fine because init_terrain has already cleared the shadows; a file that is
// present but unreadable or of the wrong size fails.
bool read_shadows(Terrain *t, const char *dir)
{
    show_status_logged("Loading shadows");
    char path[data_path_max];
    ground_path(path, dir, "shadows.pgm");
    DataStream *s = open_data(path, "rb");
    if (!s)
        return true; // no shadows: all lit
    Image image;
    bool ok = read_pgm(s, &image);
    close_data(s);
    if (!ok || image.channels != 1) {
        show_message("Error reading shadows");
        return false;
    }
    int n = t->side;
    if (image.width != n || image.height != n || image.pixels.size() < (size_t)n * n) {
        log_printf("Bad shadow dimensions (%dx%d)\n", image.width, image.height);
        return false;
    }
    // The file stores how lit a vertex is; we keep how shadowed.
    for (size_t k = 0; k < (size_t)n * n; k++)
        t->shadows[k] = 255 - image.pixels[k];
    return true;
}

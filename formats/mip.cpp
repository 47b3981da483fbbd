// Mip chains built on the CPU, and the resampling and level dropping that
// prepare an image for upload. Levels follow level 0 in one block.
#include <algorithm>
#include <cstring>

#include "formats/image.h"

// Sides halve rounding down and stop at 1, so 5 gives 5, 2, 1, 1. The other functions rely on this
// same rule to find a level.
static int level_side(int side, int level)
{
    return std::max(1, side >> level);
}

// Counts down to 1 x 1, level 0 included: 5 x 2, 2 x 1 and 1 x 1 make 3.
int mip_level_count(int width, int height)
{
    int n = 1;
    while (width > 1 || height > 1) {
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        n++;
    }
    return n;
}

// Adds up the levels before the wanted one. For 4 x 4 with 3 channels, level 1 starts at 48 and
// level 2 at 60.
size_t mip_level_offset(int width, int height, int channels, int level)
{
    size_t offset = 0;
    for (int i = 0; i < level; i++)
        offset += (size_t)level_side(width, i) * level_side(height, i) * channels;
    return offset;
}

size_t mip_chain_bytes(int width, int height, int channels)
{
    // The offset one past the last level is the size of the whole chain, 63 bytes for 4 x 4 with 3
    // channels.
    return mip_level_offset(width, height, channels, mip_level_count(width, height));
}

// Colour of a texel made from n sources: alpha-weighted so that transparent
// texels do not bleed their (meaningless) colour into the level below.
static void average_texels(const uint8_t *const *src, int n, int channels, bool max_alpha, uint8_t *out)
{
    // n is 1, 2 or 4, so the shift divides by n, rounding down.
    int shift = n == 4 ? 2 : n == 2 ? 1 : 0;
    if (channels != 4) {
        for (int c = 0; c < channels; c++) {
            int sum = 0;
            for (int i = 0; i < n; i++)
                sum += src[i][c];
            out[c] = (uint8_t)(sum >> shift);
        }
        return;
    }
    int alpha_sum = 0, alpha_max = 0, zeros = 0, fulls = 0;
    for (int i = 0; i < n; i++) {
        int a = src[i][3];
        alpha_sum += a;
        alpha_max = std::max(alpha_max, a);
        zeros += a == 0;
        fulls += a == 255;
    }
    // With all alphas 0 the weighted form would divide by zero, and with all at 255 the weights
    // change nothing; both cases take the simple average.
    bool plain = zeros == n || fulls == n;
    for (int c = 0; c < 3; c++) {
        int sum = 0;
        for (int i = 0; i < n; i++)
            sum += plain ? src[i][c] : src[i][c] * src[i][3];
        // Of two texels, red 200 at alpha 255 and red 0 at alpha 0, the result is 200, where a
        // simple average would give 100.
        out[c] = (uint8_t)(plain ? sum >> shift : sum / alpha_sum);
    }
    // Keeping the maximum stops thin opaque shapes from fading: one 255 among three zeros stays
    // 255 instead of falling to 63.
    out[3] = (uint8_t)(max_alpha ? alpha_max : alpha_sum >> shift);
}

// Averages 2 x 2 blocks, or pairs once one side is down to 1. On an odd side longer than 1 the
// last row or column does not contribute: a width of 5 gives 2 texels, made from columns 0 to 3.
static void build_level(const uint8_t *src, int sw, int sh, uint8_t *dst, int channels, bool max_alpha)
{
    int dw = std::max(1, sw / 2), dh = std::max(1, sh / 2);
    int step_x = sw > 1 ? 1 : 0, step_y = sh > 1 ? 1 : 0;
    int n = (1 + step_x) * (1 + step_y);
    for (int y = 0; y < dh; y++)
        for (int x = 0; x < dw; x++) {
            int x0 = std::min(2 * x, sw - 1), y0 = std::min(2 * y, sh - 1);
            int x1 = std::min(x0 + step_x, sw - 1), y1 = std::min(y0 + step_y, sh - 1);
            const uint8_t *quad[4];
            int k = 0;
            quad[k++] = src + ((size_t)y0 * sw + x0) * channels;
            if (step_x)
                quad[k++] = src + ((size_t)y0 * sw + x1) * channels;
            if (step_y) {
                quad[k++] = src + ((size_t)y1 * sw + x0) * channels;
                if (step_x)
                    quad[k++] = src + ((size_t)y1 * sw + x1) * channels;
            }
            average_texels(quad, n, channels, max_alpha, dst + ((size_t)y * dw + x) * channels);
        }
}

void build_mip_chain(Image *image, bool max_alpha)
{
    int w = image->width, h = image->height, ch = image->channels;
    // Keeps level 0 at the front and makes room behind it. This may move the buffer, so the
    // pointers are taken afterwards.
    image->pixels.resize(mip_chain_bytes(w, h, ch));
    int levels = mip_level_count(w, h);
    // Each level is made from the one before, so they must be built in rising order.
    for (int i = 1; i < levels; i++) {
        uint8_t *src = image->pixels.data() + mip_level_offset(w, h, ch, i - 1);
        uint8_t *dst = image->pixels.data() + mip_level_offset(w, h, ch, i);
        build_level(src, level_side(w, i - 1), level_side(h, i - 1), dst, ch, max_alpha);
    }
    image->has_mips = true;
}

// Copies a rectangle into tightly packed rows. It does no bounds checks; the caller has to make
// sure the rectangle lies inside the picture.
static void copy_block(const Image &from, int fx, int fy, int w, int h, uint8_t *to)
{
    int ch = from.channels;
    for (int y = 0; y < h; y++)
        memcpy(to + (size_t)y * w * ch, from.pixels.data() + ((size_t)(fy + y) * from.width + fx) * ch, (size_t)w * ch);
}

// Turns a picture with hand-made levels drawn below it into an ordinary chain. An 8 x 12 file
// holds level 0 as 8 x 8, level 1 as 4 x 4 at (0, 8), level 2 as 2 x 2 at (4, 8) and level 3 at
// (4, 10).
bool apply_custom_mips(Image *image)
{
    int w = image->width, full_h = image->height, ch = image->channels;
    // Level 0 takes two thirds of the height, so the height must divide by 3.
    if (full_h * 2 % 3 != 0)
        return false;
    int h = full_h * 2 / 3;
    int levels = mip_level_count(w, h);
    // Every level must lie inside the file: level 1 at the left under level 0,
    // level 2 beside it from half the width, each further one under the one before.
    int x = w / 2, y = h;
    // All placements are tested before anything is changed, so a false result leaves the image as
    // it was.
    for (int i = 2; i < levels; i++) {
        if (x + level_side(w, i) > w || y + level_side(h, i) > full_h)
            return false;
        y += level_side(h, i);
    }
    std::vector<uint8_t> chain(mip_chain_bytes(w, h, ch));
    copy_block(*image, 0, 0, w, h, chain.data());
    if (levels > 1)
        copy_block(*image, 0, h, level_side(w, 1), level_side(h, 1), chain.data() + mip_level_offset(w, h, ch, 1));
    // Starts again from the top of the lower strip, because the test loop has moved y.
    y = h;
    for (int i = 2; i < levels; i++) {
        copy_block(*image, x, y, level_side(w, i), level_side(h, i), chain.data() + mip_level_offset(w, h, ch, i));
        y += level_side(h, i);
    }
    image->height = h;
    image->pixels = std::move(chain);
    image->has_mips = true;
    return true;
}

// Picks one source texel for each new one without blending: going from 4 to 2 columns takes 0 and
// 2. Only level 0 is read, and any chain is lost.
void resample_image(Image *image, int width, int height)
{
    int ch = image->channels;
    std::vector<uint8_t> out((size_t)width * height * ch);
    for (int y = 0; y < height; y++) {
        int sy = (int)((long long)y * image->height / height);
        for (int x = 0; x < width; x++) {
            int sx = (int)((long long)x * image->width / width);
            memcpy(&out[((size_t)y * width + x) * ch], &image->pixels[((size_t)sy * image->width + sx) * ch], ch);
        }
    }
    image->width = width;
    image->height = height;
    image->pixels = std::move(out);
    image->has_mips = false;
}

void drop_top_level(Image *image)
{
    if (image->width <= 1 && image->height <= 1)
        return;
    // The chain has to exist before the top is cut off, because level 1 then becomes the new level
    // 0. The levels behind it are already in place, as their sides follow from halving the new
    // size.
    if (!image->has_mips)
        build_mip_chain(image);
    size_t top = (size_t)image->width * image->height * image->channels;
    image->pixels.erase(image->pixels.begin(), image->pixels.begin() + top);
    image->width = std::max(1, image->width / 2);
    image->height = std::max(1, image->height / 2);
}

// The texel of the smaller level nearest to x and the one on its other side,
// mixed 3:1 (a bilinear magnification of the smaller level).
static void neighbours(int x, int side, int small, int *near, int *far)
{
    // Both sides are equal when the side is 1, and there is nothing to magnify. Otherwise, with a
    // side of 8, x = 5 gives near 2 and far 3, and x = 4 gives near 2 and far 1.
    if (small == side) {
        *near = *far = x;
        return;
    }
    *near = x / 2;
    *far = std::clamp(x % 2 ? *near + 1 : *near - 1, 0, small - 1);
}

// Tells whether enlarging level 1 gives back level 0 to within 4 steps in every channel, in which
// case drop_top_level would lose little. The chain must be there already, since level 1 is read
// right behind level 0.
bool next_level_reproduces(const Image &image)
{
    int w = image.width, h = image.height, ch = image.channels;
    int sw = level_side(w, 1), sh = level_side(h, 1);
    const uint8_t *top = image.pixels.data();
    const uint8_t *small = top + (size_t)w * h * ch;
    for (int y = 0; y < h; y++) {
        int ny, fy;
        neighbours(y, h, sh, &ny, &fy);
        for (int x = 0; x < w; x++) {
            int nx, fx;
            neighbours(x, w, sw, &nx, &fx);
            for (int c = 0; c < ch; c++) {
                // The 3:1 mix in both directions gives weights 9, 3, 3 and 1, which sum to 16.
                int v = 9 * small[((size_t)ny * sw + nx) * ch + c] + 3 * small[((size_t)ny * sw + fx) * ch + c] +
                        3 * small[((size_t)fy * sw + nx) * ch + c] + small[((size_t)fy * sw + fx) * ch + c];
                // The top texel is scaled by 16 instead of dividing v, so no rounding enters the
                // comparison.
                int diff = top[((size_t)y * w + x) * ch + c] * 16 - v;
                if (diff > 4 * 16 || diff < -4 * 16)
                    return false;
            }
        }
    }
    return true;
}

void widen_to_rgba(Image *image)
{
    if (image->channels != 3)
        return;
    // Counts texels from the buffer and not from width and height, so a mip chain is widened along
    // with level 0 and its offsets still hold.
    size_t texels = image->pixels.size() / 3;
    std::vector<uint8_t> out(texels * 4);
    for (size_t i = 0; i < texels; i++) {
        memcpy(&out[i * 4], &image->pixels[i * 3], 3);
        out[i * 4 + 3] = 255;
    }
    image->pixels = std::move(out);
    image->channels = 4;
}

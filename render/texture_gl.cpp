// Uploading prepared images into GL textures.
#include <algorithm>
#include <vector>

#include "render/gl_caps.h"
#include "render/texture.h"

namespace
{

// Without clamp-to-edge, clamped RGB textures blend with the border colour at
// their edges; the most common edge colour hides that best.
void set_border_colour(const uint8_t *pixels, int width, int height, int channels)
{
    // Images without exactly three channels keep this transparent black border.
    float colour[4] = {0, 0, 0, 0};
    if (channels == 3) {
        // One counter for each colour at four bits per channel, so that nearly equal shades count
        // together. The colour (200, 100, 50) becomes 12, 6, 3 and key 0xC63.
        int counts[4096] = {};
        int best = 0;
        auto count = [&](int x, int y) {
            const uint8_t *p = pixels + ((size_t)y * width + x) * 3;
            int key = (p[0] >> 4) << 8 | (p[1] >> 4) << 4 | p[2] >> 4;
            // The leader is replaced only by a strictly higher count, so in a tie the colour that
            // got there first stays.
            if (++counts[key] > counts[best])
                best = key;
        };
        for (int x = 0; x < width; x++) {
            count(x, 0);
            count(x, height - 1);
        }
        for (int y = 0; y < height; y++) {
            count(0, y);
            count(width - 1, y);
        }
        // Multiplying by 17 spreads 0..15 over 0..255: 12 becomes 204, or 0.8 after the division,
        // and 15 reaches full 1.0.
        colour[0] = ((best >> 8) * 17) / 255.0f;
        colour[1] = (((best >> 4) & 15) * 17) / 255.0f;
        colour[2] = ((best & 15) * 17) / 255.0f;
        colour[3] = 1;
    }
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, colour);
}

// Acts on the texture bound at the moment, so the caller binds first.
void set_wrap_and_filters(const uint8_t *pixels, int width, int height, int channels, int flags)
{
    GLint clamp = gl_caps.clamp_to_edge ? GL_CLAMP_TO_EDGE : GL_CLAMP;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, flags & texture_hrepeat ? GL_REPEAT : clamp);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, flags & texture_vrepeat ? GL_REPEAT : clamp);
    bool mipmaps = !(flags & texture_no_mipmaps);
    if (gl_caps.clamp_to_edge) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    } else {
        // Linear filtering under plain GL_CLAMP would mix the border into edge texels, hence
        // nearest filtering on this path.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
        // A texture that repeats both ways has no clamped edge and needs no border colour.
        if ((flags & (texture_hrepeat | texture_vrepeat)) != (texture_hrepeat | texture_vrepeat))
            set_border_colour(pixels, width, height, channels);
    }
}

unsigned gl_create(const uint8_t *levels, int width, int height, int channels, int flags, unsigned long *bytes)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (!texture)
        return 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows are packed tightly. Two RGB pixels take 6 bytes, and GL's default alignment of 4 would
    // read each such row as 8 and skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLenum format = channels == 4 ? GL_RGBA : channels == 3 ? GL_RGB : GL_LUMINANCE;
    GLint internal = (GLint)format;
    // Single-channel images stay uncompressed whatever the flags say.
    bool compress = (flags & texture_may_compress) && gl_caps.texture_compression && channels >= 3;
    if (compress)
        internal = channels == 4 ? GL_COMPRESSED_RGBA_ARB : GL_COMPRESSED_RGB_ARB;
    set_wrap_and_filters(levels, width, height, channels, flags);
    int levels_wanted = flags & texture_no_mipmaps ? 1 : mip_level_count(width, height);
    *bytes = 0;
    for (int i = 0; i < levels_wanted; i++) {
        // Sides shrink separately and stop at 1: level 5 of a 64x16 image is 2x1, since 16 >> 5 is
        // 0.
        int w = std::max(1, width >> i), h = std::max(1, height >> i);
        glTexImage2D(GL_TEXTURE_2D, i, internal, w, h, 0, format, GL_UNSIGNED_BYTE,
                     levels + mip_level_offset(width, height, channels, i));
        // The driver alone knows the compressed size. If it reports none, the raw size is counted
        // instead.
        GLint size = 0;
        if (compress)
            glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
        *bytes += compress && size > 0 ? (unsigned long)size : (unsigned long)w * h * channels;
    }
    // Tells GL that level 0 is the whole chain.
    if (flags & texture_no_mipmaps)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return texture;
}

// Overwrites existing storage, so the texture must have been created with the same size and a full
// mip chain, from 3 or 4 channel pixels. No memory is added, so none is counted.
void gl_update(unsigned texture, const uint8_t *levels, int width, int height, int channels)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
    int count = mip_level_count(width, height);
    for (int i = 0; i < count; i++)
        glTexSubImage2D(GL_TEXTURE_2D, i, 0, 0, std::max(1, width >> i), std::max(1, height >> i), format,
                        GL_UNSIGNED_BYTE, levels + mip_level_offset(width, height, channels, i));
}

void gl_destroy(unsigned texture)
{
    GLuint t = texture;
    glDeleteTextures(1, &t);
}

} // namespace

TextureBackend gl_texture_backend()
{
    return TextureBackend{gl_create, gl_update, gl_destroy};
}
// Holds just function pointers and makes no GL call, so it can be set up before a context exists.
TextureBackend texture_backend = gl_texture_backend();

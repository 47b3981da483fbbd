// The sky: five faces of a box around the eye, drawn without depth writes;
// the scene draws it after the solid things, at the far plane, so that it
// only fills what they leave uncovered.
#include "core/app.h"
#include "core/settings.h"
#include "render/gl_caps.h"
#include "render/scene.h"
#include "render/texture.h"
#include "track/lighting.h"

namespace
{

// Corners of each face in the order of texture coordinates (0,0) (1,0) (1,1)
// (0,1) as seen from inside: the picture's top row is the face's upper edge.
const float faces[5][4][3] = {
    {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}}, // north, -z
    {{1, 1, -1}, {1, 1, 1}, {1, -1, 1}, {1, -1, -1}},     // east, +x
    {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}},     // south, +z
    {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}}, // west, -x
    {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},     // up, north at the picture's top
};

unsigned sky_textures[sky_texture_count];
const char *sky_names[sky_texture_count];

// Loaded once per name; loaded again when the texture table has let the
// texture go (a new generation, or everything deleted).
unsigned sky_texture(int face)
{
    if (sky_names[face] != lighting.sky[face] || (sky_textures[face] && !texture_name(sky_textures[face]))) {
        sky_names[face] = lighting.sky[face];
        sky_textures[face] = sky_names[face] ? load_texture(sky_names[face]) : 0;
    }
    return sky_textures[face];
}

} // namespace

void draw_sky()
{
    // The picture's outer texel row is left out, so the faces' edges do not
    // pick up the clamped border.
    const float lo = 1.0f / 128, hi = 127.0f / 128;
    const float uv[4][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
    glDepthMask(GL_FALSE);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    const float d = 10;
    for (int f = 0; f <= sky_up; f++) {
        unsigned texture = sky_texture(f);
        if (!texture)
            continue;
        glBindTexture(GL_TEXTURE_2D, texture);
        glBegin(GL_QUADS);
        for (int k = 0; k < 4; k++) {
            glTexCoord2fv(uv[k]);
            glVertex3f(faces[f][k][0] * d, faces[f][k][1] * d, faces[f][k][2] * d);
        }
        glEnd();
    }
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
}

unsigned environment_texture()
{
    return sky_texture(sky_environment);
}

bool reflections_on()
{
    return settings.reflections.index != 0 && app.engine.reflections && environment_texture() != 0;
}

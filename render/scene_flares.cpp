// Lens flares of the sun: where a flare's source shows on screen and nothing
// dark stands in front of it, its elements are drawn additively along the
// line from the source through the screen centre.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/settings.h"
#include "render/gl_caps.h"
#include "render/scene.h"
#include "render/text.h"
#include "render/texture.h"
#include "track/lighting.h"

namespace
{

std::unordered_map<const char *, unsigned> flare_textures; // by interned name

unsigned flare_texture(const char *name)
{
    if (!name)
        return 0;
    auto found = flare_textures.find(name);
    if (found != flare_textures.end() && texture_name(found->second))
        return found->second;
    unsigned t = load_texture(name);
    flare_textures[name] = t;
    return t;
}

struct OnScreen {
    float x, y;     // -1..1 across the view
    float distance; // along the view; 0 for a source at infinity
};

// Where the flare's source lands in the view; false when outside it.
bool place_flare(const SceneView &v, const Flare &f, OnScreen *out)
{
    float d[3];
    for (int i = 0; i < 3; i++)
        d[i] = f.direction ? f.position[i] : f.position[i] - v.eye[i];
    float e[3];
    for (int c = 0; c < 3; c++)
        e[c] = d[0] * v.rotation[0][c] + d[1] * v.rotation[1][c] + d[2] * v.rotation[2][c];
    if (e[2] >= 0)
        return false; // behind the eye
    ScreenExtents extents = screen_extents(v.width, v.height, v.fov);
    out->x = e[0] / -e[2] / extents.x;
    out->y = e[1] / -e[2] / extents.y;
    out->distance = f.direction ? 0 : -e[2];
    return std::fabs(out->x) < 1 && std::fabs(out->y) < 1;
}

// How much of the source shows: a bright pixel there, and nothing nearer in
// the depth buffer than the source itself.
float flare_visibility(const SceneView &v, const OnScreen &s)
{
    int px = std::clamp((int)((s.x + 1) * 0.5f * v.width), 0, v.width - 1);
    int py = std::clamp((int)((s.y + 1) * 0.5f * v.height), 0, v.height - 1);
    unsigned char rgb[3];
    glReadPixels(px, py, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    if (rgb[0] <= 223 || rgb[1] <= 223 || rgb[2] <= 223)
        return 0;
    float depth = 1;
    glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    if (s.distance <= 0) // at infinity: only the cleared depth lets it through
        return std::clamp((depth - 0.999f) * 1000, 0.0f, 1.0f);
    float n = lighting.near_plane > 0 ? lighting.near_plane : 0.25f;
    float f = lighting.far_plane > n ? lighting.far_plane : 5000;
    float seen = n * f / (f - depth * (f - n)); // eye distance of what the pixel shows
    return std::clamp((seen - s.distance) / (0.05f * s.distance) + 1, 0.0f, 1.0f);
}

void draw_elements(const SceneView &v, const Flare &f, const OnScreen &s, float visibility)
{
    float aspect = (float)v.height / std::max(v.width, 1);
    for (int k = 0; k < f.element_count; k++) {
        const FlareElement &e = f.elements[k];
        unsigned t = flare_texture(e.texture);
        if (!t)
            continue;
        float cx = s.x * e.placement[0], cy = s.y * e.placement[1];
        float hx = e.size * aspect, hy = e.size;
        glBindTexture(GL_TEXTURE_2D, t);
        glColor4f(e.color[0], e.color[1], e.color[2], visibility);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1), glVertex2f(cx - hx, cy - hy);
        glTexCoord2f(1, 1), glVertex2f(cx + hx, cy - hy);
        glTexCoord2f(1, 0), glVertex2f(cx + hx, cy + hy);
        glTexCoord2f(0, 0), glVertex2f(cx - hx, cy + hy);
        glEnd();
    }
}

} // namespace

void draw_flares(const SceneView &v)
{
    if (lighting.flare_count == 0 || choice_text(settings.lens_flare) != "Yes")
        return;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    for (int i = 0; i < lighting.flare_count; i++) {
        const Flare &f = lighting.flares[i];
        OnScreen s;
        if (!place_flare(v, f, &s))
            continue;
        float visibility = flare_visibility(v, s);
        if (visibility > 0)
            draw_elements(v, f, s, visibility);
    }
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glColor4f(1, 1, 1, 1);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

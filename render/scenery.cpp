// Statues and billboards of the loaded track, drawn after the bikes: statues
// lit with their own textures and maps, then every billboard and particle in
// one far-to-near pass with depth writes off so their soft edges blend.
#include "render/scenery.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/settings.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/roost.h"
#include "render/scene.h"
#include "render/shader.h"
#include "render/texture.h"
#include "track/billboard.h"
#include "track/lighting.h"
#include "track/statue.h"

namespace
{

// How far a particle's key moves towards the eye per unit of its size.
constexpr float particle_size_key = 0.5f;

// What the renderer loaded for the track's scenery, by index.
struct SceneryRender {
    std::vector<uint8_t> statue_tried;
    std::vector<float> statue_radius; // of its model, for culling behind the eye
    std::vector<uint8_t> billboard_tried;
    std::vector<uint32_t> keys, key_scratch;
    std::vector<int> order, order_scratch;
    std::vector<ScreenBox> boxes; // by billboard, for the batching reorder
    std::vector<unsigned> textures;
    std::vector<uint8_t> alpha;     // by billboard, as drawn this frame
    std::vector<int> statues_drawn; // this frame, for the reflection pass
};
SceneryRender scenery_render;

float model_radius(const Model *m)
{
    float r2 = 0;
    for (const ModelPart &p : m->parts)
        for (size_t i = 0; i + 2 < p.positions.size(); i += 3)
            r2 = std::max(r2, p.positions[i] * p.positions[i] + p.positions[i + 1] * p.positions[i + 1] +
                                  p.positions[i + 2] * p.positions[i + 2]);
    return std::sqrt(r2);
}

// Loads a statue's model, texture and maps the first time it is drawn.
void prepare_statue(int i)
{
    SceneryRender &r = scenery_render;
    if ((int)r.statue_tried.size() < statues.count) {
        r.statue_tried.resize(statues.count, 0);
        r.statue_radius.resize(statues.count, 0);
    }
    if (r.statue_tried[i])
        return;
    r.statue_tried[i] = 1;
    Statue &s = statues.items[i];
    if (!s.model_name)
        return;
    s.model = load_model(s.model_name);
    if (!s.model)
        return;
    r.statue_radius[i] = model_radius(s.model);
    if (!s.texture_name)
        return;
    s.texture = load_texture(s.texture_name);
    s.normal_map = load_normal_map(s.texture_name, s.model_name);
    s.specular_map = load_specular_map(s.texture_name, s.model_name);
}

// near: whether any of the statue is close enough for its maps and the
// lighting per pixel to show; farther off it is lit per vertex, as the bikes
// are, and looks the same for a fraction of the fill.
void bind_statue_textures(const Statue &s, bool near)
{
    glBindTexture(GL_TEXTURE_2D, s.texture);
    draw_counters.texture_binds++;
    bind_texture_unit(GL_TEXTURE1_ARB, near ? s.normal_map : 0);
    bind_texture_unit(GL_TEXTURE2_ARB, near ? s.specular_map : 0);
    int program = program_fixed;
    if (gl_caps.model_shaders && near)
        program = s.normal_map && s.specular_map ? program_norm_spec_lit
                  : s.normal_map                 ? program_norm_lit
                                                 : program_lit;
    select_program(program);
}

bool statue_near(const Statue &s, float radius, const float eye[3])
{
    constexpr float close = 16; // feet, as for the bikes
    float d[3] = {s.position[0] - eye[0], s.position[1] - eye[1], s.position[2] - eye[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) - radius < close;
}

// Inside the statue's frame, with the eye in its coordinates.
void push_statue_frame(const Statue &s, const float eye[3], float viewer[3])
{
    // The orientation's columns are the model's x, y and z axes in the world.
    const float *o = s.orientation, *p = s.position;
    const float m[16] = {o[0], o[3], o[6], 0, o[1], o[4], o[7], 0, o[2], o[5], o[8], 0, p[0], p[1], p[2], 1};
    float d[3] = {eye[0] - p[0], eye[1] - p[1], eye[2] - p[2]};
    for (int i = 0; i < 3; i++)
        viewer[i] = d[0] * o[i] + d[1] * o[3 + i] + d[2] * o[6 + i];
    glPushMatrix();
    glMultMatrixf(m);
}

void draw_statue(const Statue &s, const float eye[3])
{
    float viewer[3];
    push_statue_frame(s, eye, viewer);
    draw_model(s.model, viewer, nullptr, 0);
    glPopMatrix();
}

// The second pass: the sky's reflection added over the polished parts of the
// statues just drawn.
void draw_statue_reflections(const std::vector<int> &drawn, const float eye[3])
{
    unsigned environment = environment_texture();
    if (!environment || !reflections_on())
        return;
    bool bound = false;
    for (int i : drawn) {
        const Statue &s = statues.items[i];
        if (!s.model->environment_mapped)
            continue;
        if (!bound) {
            glBindTexture(GL_TEXTURE_2D, environment);
            draw_counters.texture_binds++;
            select_program(gl_caps.model_shaders ? program_env : program_fixed);
            bound = true;
        }
        float viewer[3];
        push_statue_frame(s, eye, viewer);
        draw_model_reflections(s.model, viewer, nullptr, 0);
        glPopMatrix();
    }
}

bool statue_visible(int i, const float eye[3], const float forward[3])
{
    const Statue &s = statues.items[i];
    float r = scenery_render.statue_radius[i];
    float d[3] = {s.position[0] - eye[0], s.position[1] - eye[1], s.position[2] - eye[2]};
    if (d[0] * forward[0] + d[1] * forward[1] + d[2] * forward[2] < -r)
        return false; // wholly behind the eye
    float far_plane = lighting.far_plane + r;
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= far_plane * far_plane;
}

void prepare_billboard(int i)
{
    SceneryRender &r = scenery_render;
    if ((int)r.billboard_tried.size() < billboards.count)
        r.billboard_tried.resize(billboards.count, 0);
    Billboard &b = billboards.items[i];
    if (r.billboard_tried[i] || !b.texture_name)
        return;
    r.billboard_tried[i] = 1;
    b.texture = load_texture(b.texture_name);
}

// The alpha a billboard is drawn with: particles fade out near the eye.
int drawn_alpha(const Billboard &b, const float eye[3], bool particle)
{
    if (!particle)
        return b.color[3];
    float d[3] = {b.position[0] - eye[0], b.position[1] + b.height * 0.5f - eye[1], b.position[2] - eye[2]};
    float fade = particle_near_fade(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    return (int)(b.color[3] * fade);
}

// Collects the visible billboards in front of the eye, sorted far to near,
// into order, with the alpha each is drawn with.
int sort_billboards(const float eye[3], const float backward[3])
{
    SceneryRender &r = scenery_render;
    int n = billboards.count;
    r.keys.resize(n), r.key_scratch.resize(n), r.order.resize(n), r.order_scratch.resize(n), r.alpha.resize(n);
    double eye_key =
        std::floor((eye[0] * backward[0] + eye[1] * backward[1] + eye[2] * backward[2]) * 1024.0 + 16777216.0);
    int kept = 0;
    for (int i = 0; i < n; i++) {
        prepare_billboard(i);
        Billboard &b = billboards.items[i];
        if (!b.texture)
            continue;
        int64_t key = billboard_depth_key(b, backward, i < roost.size);
        b.depth_key = (int)std::clamp<int64_t>(key, INT32_MIN, INT32_MAX);
        if (key >= eye_key)
            continue;
        // A spent particle keeps its place in the pool until it lands, but
        // with nothing left to show it costs only fill.
        int alpha = drawn_alpha(b, eye, i < roost.size);
        if (alpha <= 0)
            continue;
        r.alpha[i] = (uint8_t)alpha;
        r.keys[kept] = (uint32_t)std::max<int64_t>(key, 0);
        r.order[kept++] = i;
    }
    radix_sort_keys(r.keys.data(), r.order.data(), kept, r.key_scratch.data(), r.order_scratch.data());
    return kept;
}

} // namespace

void reset_scenery_render()
{
    SceneryRender &r = scenery_render;
    r.statue_tried.clear();
    r.statue_radius.clear();
    r.billboard_tried.clear();
}

float particle_near_fade(float distance)
{
    return std::clamp((distance - particle_fade_near) / (particle_fade_far - particle_fade_near), 0.0f, 1.0f);
}

int64_t billboard_depth_key(const Billboard &b, const float backward[3], bool particle)
{
    double along = b.position[0] * backward[0] + b.position[1] * backward[1] + b.position[2] * backward[2];
    if (particle)
        along += particle_size_key * b.width * b.height;
    return (int64_t)std::floor(along * 1024.0 + 16777216.0);
}

void radix_sort_keys(uint32_t *keys, int *index, int count, uint32_t *key_scratch, int *index_scratch)
{
    for (int shift = 0; shift < 32; shift += 8) {
        int start[257] = {};
        for (int i = 0; i < count; i++)
            start[((keys[i] >> shift) & 255) + 1]++;
        for (int d = 0; d < 256; d++)
            start[d + 1] += start[d];
        for (int i = 0; i < count; i++) {
            int at = start[(keys[i] >> shift) & 255]++;
            key_scratch[at] = keys[i];
            index_scratch[at] = index[i];
        }
        std::copy(key_scratch, key_scratch + count, keys);
        std::copy(index_scratch, index_scratch + count, index);
    }
}

void reorder_for_batches(int *order, int count, const ScreenBox *boxes, const unsigned *textures, int lookahead)
{
    auto overlap = [&](int a, int b) {
        const ScreenBox &p = boxes[a], &q = boxes[b];
        return p.x0 < q.x1 && q.x0 < p.x1 && p.y0 < q.y1 && q.y0 < p.y1;
    };
    for (int k = 1; k < count; k++) {
        unsigned run = textures[order[k - 1]];
        if (textures[order[k]] == run)
            continue;
        for (int j = k + 1; j < count && j <= k + lookahead; j++) {
            if (textures[order[j]] != run)
                continue;
            bool free = true;
            for (int m = k; m < j && free; m++)
                free = textures[order[m]] == run || !overlap(order[j], order[m]);
            if (free) {
                int moved = order[j];
                std::copy_backward(order + k, order + j, order + j + 1);
                order[k] = moved;
            }
            break; // only the nearest candidate of the run is tried
        }
    }
}

bool statue_in_view(int statue, const SceneView &view)
{
    prepare_statue(statue);
    return sphere_in_view(view, statues.items[statue].position, scenery_render.statue_radius[statue]);
}

bool statue_in_range(int statue, const float eye[3])
{
    const Statue &s = statues.items[statue];
    if (s.draw_distance <= 0)
        return true;
    float d[3] = {s.position[0] - eye[0], s.position[1] - eye[1], s.position[2] - eye[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= s.draw_distance * s.draw_distance;
}

// Screen boxes of the sorted billboards, then the reorder into longer runs.
void batch_billboards(int n, const float eye[3], const float rotation[3][3])
{
    int lookahead = settings.billboard_optimize_lookahead;
    if (lookahead <= 0 || n < 3)
        return;
    SceneryRender &r = scenery_render;
    r.boxes.resize(billboards.count);
    r.textures.resize(billboards.count);
    for (int k = 0; k < n; k++) {
        int i = r.order[k];
        const Billboard &b = billboards.items[i];
        float d[3] = {b.position[0] - eye[0], b.position[1] - eye[1], b.position[2] - eye[2]};
        float x = d[0] * rotation[0][0] + d[1] * rotation[1][0] + d[2] * rotation[2][0];
        float y = d[0] * rotation[0][1] + d[1] * rotation[1][1] + d[2] * rotation[2][1];
        float z = -(d[0] * rotation[0][2] + d[1] * rotation[1][2] + d[2] * rotation[2][2]);
        float w = std::max(z, 0.01f), half = b.width * b.height * 0.5f;
        r.boxes[i] = {(x - half) / w, y / w, (x + half) / w, (y + b.height) / w};
        r.textures[i] = b.texture;
    }
    reorder_for_batches(r.order.data(), n, r.boxes.data(), r.textures.data(), lookahead);
}

void draw_statues(const float eye[3], const float forward[3], const SceneView *view)
{
    if (statues.count == 0)
        return;
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const float white[4] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
    const Statue *bound = nullptr;
    bool bound_near = false;
    std::vector<int> &drawn = scenery_render.statues_drawn;
    drawn.clear();
    for (int i = 0; i < statues.count; i++) {
        prepare_statue(i);
        const Statue &s = statues.items[i];
        if (!s.model || !statue_in_range(i, eye) || !statue_visible(i, eye, forward))
            continue;
        if (view && !statue_in_view(i, *view))
            continue;
        bool near = statue_near(s, scenery_render.statue_radius[i], eye);
        // Runs of statues with the same pictures keep them bound.
        if (!bound || bound->texture != s.texture || bound->normal_map != s.normal_map ||
            bound->specular_map != s.specular_map || near != bound_near) {
            bind_statue_textures(s, near);
            bound = &s;
            bound_near = near;
        }
        draw_statue(s, eye);
        drawn.push_back(i);
    }
    draw_statue_reflections(drawn, eye);
    select_program(program_fixed);
    glDisable(GL_BLEND);
}

void draw_billboards(const float eye[3], const float rotation[3][3])
{
    const float backward[3] = {rotation[0][2], rotation[1][2], rotation[2][2]};
    int n = sort_billboards(eye, backward);
    draw_counters.billboards += n;
    if (n == 0)
        return;
    batch_billboards(n, eye, rotation);
    // The camera's right along the ground: billboards stand upright.
    float sx = rotation[0][0], sz = rotation[2][0];
    float sl = std::sqrt(sx * sx + sz * sz);
    if (sl < 1e-6f)
        sx = 1, sz = 0, sl = 1;
    sx /= sl, sz /= sl;
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDepthMask(GL_FALSE);
    // What is wholly clear leaves the picture as it was: passing it over
    // before the blend spares the read and write of those pixels.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0);
    unsigned bound = 0;
    bool open = false;
    for (int k = 0; k < n; k++) {
        int i = scenery_render.order[k];
        const Billboard &b = billboards.items[i];
        if (b.texture != bound) {
            if (open)
                glEnd();
            glBindTexture(GL_TEXTURE_2D, b.texture);
            draw_counters.texture_binds++;
            bound = b.texture;
            glBegin(GL_QUADS);
            open = true;
        }
        float r = b.width * b.height * 0.5f;
        const float *p = b.position;
        glColor4ub(b.color[0], b.color[1], b.color[2], scenery_render.alpha[i]);
        glTexCoord2f(0, 1);
        glVertex3f(p[0] - r * sx, p[1], p[2] - r * sz);
        glTexCoord2f(1, 1);
        glVertex3f(p[0] + r * sx, p[1], p[2] + r * sz);
        glTexCoord2f(1, 0);
        glVertex3f(p[0] + r * sx, p[1] + b.height, p[2] + r * sz);
        glTexCoord2f(0, 0);
        glVertex3f(p[0] - r * sx, p[1] + b.height, p[2] - r * sz);
    }
    if (open)
        glEnd();
    glDisable(GL_ALPHA_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glColor4f(1, 1, 1, 1);
}

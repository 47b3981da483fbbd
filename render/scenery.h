// The track's scenery in the scene: statues (the start-gate barriers first)
// as lit models, billboards and roost particles as camera-facing pictures
// sorted far to near, and the flag people whose pictures follow the race.
// Models and textures load on first draw; a new track starts over.
#pragma once

#include <cstdint>

struct Billboard;

// Forgets what was loaded for the previous track's scenery.
void reset_scenery_render();

// Once per drawn frame before the scene: the starter walks and waves, the
// finish flagger shows the lap, marshals wave near fallen riders.
void update_flaggers();

struct SceneView;
void draw_statues(const float eye[3], const float forward[3], const SceneView *view = nullptr);
// rotation: the camera's, columns right, up, backward.
void draw_billboards(const float eye[3], const float rotation[3][3]);

// ---- Pieces, for the tests ----

// Roost particles fade out as they come near the eye: a rider's own spray
// would otherwise cover the chase view with layer upon layer of dust, and
// costs the most to draw where it shows the least.
inline constexpr float particle_fade_near = 4, particle_fade_far = 14; // feet
// The factor on a particle's alpha at this distance from the eye, 0 to 1.
float particle_near_fade(float distance);
// Sort key of a billboard seen along the camera's backward axis; the first
// `roost` billboards are particles and are keyed by their middle.
int64_t billboard_depth_key(const Billboard &b, const float backward[3], bool particle);
// Orders `index` by ascending key (far to near) with a byte-wise radix sort;
// keys are 32-bit, non-negative. scratch holds count entries.
void radix_sort_keys(uint32_t *keys, int *index, int count, uint32_t *key_scratch, int *index_scratch);
// A billboard's box on the screen (x and y over the eye distance).
struct ScreenBox {
    float x0, y0, x1, y1;
};
// Reorders a far-to-near drawing order so that pictures of one texture come
// in longer runs: within `lookahead` places, a billboard of the texture just
// drawn moves up before the others if it overlaps none of those it passes
// (it is nearer than them, so where they overlap it must come after).
void reorder_for_batches(int *order, int count, const ScreenBox *boxes, const unsigned *textures, int lookahead);
// Whether the statue at this index is drawn from eye (its draw distance).
bool statue_in_range(int statue, const float eye[3]);
// Whether any of the statue (a sphere round its model) can show in the view;
// the scene leaves out those that cannot.
bool statue_in_view(int statue, const SceneView &view);

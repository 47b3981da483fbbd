// One view of the world: sky, ground, and the bikes with their riders posed
// from their rigid bodies and the rider figure.
#pragma once

struct Bike;

struct SceneView {
    float eye[3];
    // Columns: the camera's right, up and backward directions in world axes.
    float rotation[3][3];
    float fov; // horizontal, degrees
    int width, height;
    Bike *const *bikes; // may hold nulls
    int bike_count;
    bool plain_clear; // clear to the clear colour instead of drawing the sky
};

// The last camera drawn, for the sound listener and the model detail distance.
struct SceneCamera {
    float eye[3];
    float rotation[3][3];
};
extern SceneCamera scene_camera;

// Looks from eye towards target with world y up.
void look_at(SceneView *view, const float eye[3], const float target[3]);

// The third-person camera: it looks at a point carried by the bike's frame
// from behind along a horizontal heading, never lower than 5 above the ground.
struct ChaseCamera {
    float centre[3]; // the point looked at, in the frame body's axes
    float distance;  // horizontal, from that point
    float height;    // above that point
    bool rigid;      // heading along the frame alone, ignoring the velocity
};
void chase_view(SceneView *view, const Bike *bike, const ChaseCamera &camera);
// The same behind a point on the ground facing heading (radians about y; 0 faces -z).
void chase_place_view(SceneView *view, const float target[3], float heading, const ChaseCamera &camera);

void draw_scene(const SceneView &view);

// ---- Pieces ----
void set_scene_projection(const SceneView &view);
// The five sky faces around the eye, with the rotation alone on the modelview.
void draw_sky();
void draw_bike(const Bike *bike, const float eye[3]);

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
    bool plain_clear;     // clear to the clear colour instead of drawing the sky
    int viewer = -1;      // index in bikes of the viewer's own bike, -1 none
    bool first_person;    // the eye is in the viewer's head: his rider is drawn from inside
    bool hide_rider;      // first person: the viewer's rider is left out
    const float *opacity; // per bike, 1 opaque; null: every bike opaque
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

// Fills the track and race seams of the roost and the scenery, and the loop's
// camera seams; call once with the renderer.
void init_scene_renderer();
// Before a track is loaded: forgets the old scenery's render state and makes
// the roost billboards, which take the first billboards.
void prepare_track_scenery_render();

// ---- Cameras of the view modes ----

// The viewed rider's eyes: between the two head points of the rider body,
// `height` 0 at the lower and 1 at the upper; looking along the body turned
// down by `angle_degrees`.
void rider_eye_view(SceneView *view, const Bike *bike, float height, float angle_degrees);
// Behind a point carried by the bike, from the side given by the orbit angle
// (the heading is (sin a, 0, cos a)), at the camera's distance and height.
void orbit_view(SceneView *view, const Bike *bike, const ChaseCamera &camera, float angle);
struct TrackCamera;
void track_camera_view(SceneView *view, const TrackCamera &camera);

// The orbit camera for other riders and the track cameras; the loop's
// controls move them every tick.
struct ViewCameras {
    float orbit_angle = 0;
    float orbit_distance = 10;
    float orbit_height = 5;
    int track_camera = -1; // -1 the free camera
    bool automatic = true; // switch cameras by the viewed rider's gate
    bool cut = true;       // the next update jumps to its aim
    bool dab_held = false;
    float free_speed = 0;
};
extern ViewCameras view_cameras;
// One tick of the controls in the chase view of another rider or the camera view.
void move_view_cameras(const float *controls);
// Digit selection: number -1 the free camera, 0.. the track cameras (limited to the last).
void select_track_camera(int number);
// The camera of the current view mode for the viewed slot.
enum class ViewMode;
void view_for_mode(SceneView *view, ViewMode mode, int viewed_slot, const ChaseCamera &chase);
// A ghost fades out as it comes within fade_distance of the viewed rider:
// opaque from fade_distance on, invisible within half of it.
float ghost_fade(float distance, float fade_distance);
// Per slot: 1, or the ghost fade of riders drawn as ghosts (collisions off).
void ghost_opacity(float out[], int slots, int viewed_slot);

// ---- Pieces ----
void set_scene_projection(const SceneView &view);
// Modelview = the transposed camera rotation: world axes into eye axes.
void load_rotation(const float r[3][3]);
// Whether any of a bike (a sphere round its frame) can show in the view.
bool bike_in_view(const SceneView &view, const Bike *bike);
// Whether any of a sphere can be inside the view.
bool sphere_in_view(const SceneView &view, const float centre[3], float radius);
// The five sky faces around the eye, with the rotation alone on the modelview.
void draw_sky();
// The track's reflection picture (its sky_env), 0 when it has none.
unsigned environment_texture();
// Reflections drawn: the "Enable Reflections" setting (which the command
// line may turn off) and a reflection picture to show.
bool reflections_on();
// The sun's lens flares over the finished picture (the "lens_flare" setting).
void draw_flares(const SceneView &view);
enum BikeRider { rider_normal, rider_first_person, rider_hidden };
// watched: the bike the view follows, the only one shown with its maps and
// lighting per pixel when close; the others take their lighter variants
// nearer.
void draw_bike(const Bike *bike, const float eye[3], float opacity = 1, BikeRider rider = rider_normal,
               bool watched = true);

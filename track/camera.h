// Trackside TV cameras for the camera view, and which timing gate each one
// covers; plus the free camera, which lives for the run. Lifetime of the
// list: the track.
#pragma once

#include <cstddef>

inline constexpr int camera_gate_table_size = 256;
inline constexpr float camera_default_fov = 90;

struct TrackCamera {
    float position[3]; // y absolute
    float yaw;         // from the z axis toward x
    float pitch;
    float yaw_rate;
    float pitch_rate;
    float fov;       // degrees
    float zoom_size; // 0: fixed field of view
};

struct TrackCameras {
    TrackCamera *items;
    int count;
    int capacity;
    int gate_camera[camera_gate_table_size]; // -1 none
};

extern TrackCameras track_cameras;
extern TrackCamera free_camera;

// Reads a "cameras" file; a missing one leaves no cameras.
void read_cameras(const char *path);
// The same on text in memory.
void parse_cameras(const char *text, size_t size);
void free_cameras();

// One tick of a camera following a target at `target` moving with
// `velocity`. `automatic` follows it; otherwise steer and shift turn it.
// A cut jumps straight to the aim.
void update_camera(TrackCamera *c, bool automatic, float steer, float shift, const float target[3],
                   const float velocity[3], bool cut);

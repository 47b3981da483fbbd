// The flag people: the starter who walks off the start line, the finish-line
// flagger, and the marshals who wave when a rider is down near their gates.
// Each is a billboard whose texture the race changes. Lifetime: the track.
#pragma once

struct DataStream;

struct Starter {
    bool present;
    int billboard;
    float from[3], to[3]; // P and Q; y is the height above the ground
    float height, width;
    float walk_duration; // seconds
    const char *textures[5];
};

struct FinishFlagger {
    bool present;
    int billboard;
    const char *textures[4]; // normal, half race, last lap, chequered
};

struct Flagger {
    int billboard;
    const char *quiet_texture;
    const char *waving_texture;
    int gates[4]; // timing gates watched, -1 none
};

struct Flaggers {
    Starter starter;
    FinishFlagger finish;
    Flagger *marshals;
    int marshal_count;
    int marshal_capacity;
};

extern Flaggers flaggers;

// Reads a "flaggers" file: the starter, the finish flagger, then marshals;
// stops quietly at the first thing it cannot read. Marshals' gates are
// limited to the timing gates read before.
void read_flaggers(const char *path);
void read_flagger_stream(DataStream *in);
void free_flaggers();

// Where the starter stands and which of his textures shows, `time` seconds
// into the race with the starter's signal at `starter_time` seconds.
int starter_texture(const Starter &s, float time, int starter_time);
float starter_walk(const Starter &s, float time, int starter_time); // 0 at P .. 1 at Q
// The finish flagger's texture for the leader on lap `lap` of `lap_limit`.
int finish_texture(int lap, int lap_limit, int half_race_lap);

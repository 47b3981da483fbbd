/*
 * Loads the people with flags from a text stream and works out where the starter is on his walk
 * and which picture he and the finish flagger show. The stream has a fixed order: starter, finish
 * flagger, then marshals until a record does not parse. Loading creates a billboard for a flagger
 * and keeps its index. The gates have to be loaded first, because marshals' gate numbers are
 * limited to the checkpoints there are. The picture and walk functions keep no state and depend on
 * their arguments alone.
 */
#include "track/flagger.h"

#include <cmath>

#include "core/alloc.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "track/billboard.h"
#include "track/gates.h"
#include "track/scenery.h"

Flaggers flaggers;

static bool read_names(DataStream *in, const char **out, int count)
{
    char name[1024];
    for (int i = 0; i < count; i++) {
        if (scan(in, " %1023s ", name) != 1)
            return false;
        // Interned because the buffer is reused for the next name and gone after the return.
        out[i] = intern(name);
    }
    return true;
}

static bool read_starter(DataStream *in)
{
    // Filled as a local and stored once everything has been read, so a broken record leaves the
    // starter not present and adds no billboard.
    Starter s{};
    if (scan(in, " [ %f %f %f ] [ %f %f %f ] %f %f %f ", &s.from[0], &s.from[1], &s.from[2], &s.to[0], &s.to[1],
             &s.to[2], &s.height, &s.width, &s.walk_duration) != 9 ||
        !read_names(in, s.textures, 5))
        return false;
    s.present = true;
    // The walk's starting point places the billboard, with the first picture. The index is -1 when
    // the billboard list could not grow.
    s.billboard = add_billboard(s.from[0], s.from[1], s.from[2], s.height, s.width, s.textures[0]);
    flaggers.starter = s;
    return true;
}

static bool read_finish(DataStream *in)
{
    FinishFlagger f{};
    float p[3], height, width;
    if (scan(in, " [ %f %f %f ] %f %f ", &p[0], &p[1], &p[2], &height, &width) != 5 || !read_names(in, f.textures, 4))
        return false;
    f.present = true;
    f.billboard = add_billboard(p[0], p[1], p[2], height, width, f.textures[0]);
    flaggers.finish = f;
    return true;
}

// Capacity goes 8, 16, 32; on false the list is unchanged.
static bool add_marshal(const Flagger &m)
{
    if (flaggers.marshal_count == flaggers.marshal_capacity) {
        int capacity = flaggers.marshal_capacity ? flaggers.marshal_capacity * 2 : 8;
        void *p = reallocate(flaggers.marshals, sizeof(Flagger) * capacity);
        if (!p)
            return false;
        flaggers.marshals = static_cast<Flagger *>(p);
        flaggers.marshal_capacity = capacity;
    }
    flaggers.marshals[flaggers.marshal_count++] = m;
    return true;
}

static bool read_marshal(DataStream *in)
{
    Flagger m{};
    float p[3], height, width;
    const char *names[2];
    if (scan(in, " [ %f %f %f ] %f %f %d %d %d %d", &p[0], &p[1], &p[2], &height, &width, &m.gates[0], &m.gates[1],
             &m.gates[2], &m.gates[3]) != 9 ||
        !read_names(in, names, 2))
        return false;
    m.quiet_texture = names[0];
    m.waving_texture = names[1];
    // -1 is kept as it is. With 10 checkpoints 12 becomes 9 and -5 becomes -1; with no checkpoints
    // all four end as -1.
    for (int &g : m.gates) {
        if (g < -1)
            g = -1;
        if (g > track_gates.checkpoint_count - 1)
            g = track_gates.checkpoint_count - 1;
    }
    m.billboard = add_billboard(p[0], p[1], p[2], height, width, m.quiet_texture);
    add_marshal(m);
    return true;
}

void read_flaggers(const char *path)
{
    DataStream *in = open_data(path, "rb");
    if (!in)
        return;
    read_flagger_stream(in);
    close_data(in);
}

void read_flagger_stream(DataStream *in)
{
    show_status_logged("Loading flaggers");
    // The records carry no labels and are told apart by position, so marshals can't be read unless
    // both records before them were complete.
    if (read_starter(in) && read_finish(in))
        while (read_marshal(in))
            scenery_progress("Loading flaggers");
    show_done("Loading flaggers");
}

void free_flaggers()
{
    // The flaggers' billboards belong to the billboard list and are not released here.
    release(flaggers.marshals);
    flaggers = {};
}

// Returns the part of the walk done, from 0 to 1. The walk starts one second after starter_time:
// with starter_time 10 and a duration of 4, time 13 gives 0.5.
float starter_walk(const Starter &s, float time, int starter_time)
{
    float k = (time - static_cast<float>(starter_time + 1)) / s.walk_duration;
    if (!(k > 0)) // also a zero walk duration before the walk
        return 0;
    return k < 1 ? k : 1;
}

// Pictures 0 to 2 cover the second before the walk, 3 the walk itself and 4 the time after. With
// starter_time 10 and a duration of 4, 10.2 gives 1, 10.5 gives 2, 11 gives 3 and 15 gives 4, just
// when starter_walk reaches 1.
int starter_texture(const Starter &s, float time, int starter_time)
{
    float t = time - static_cast<float>(starter_time);
    if (t < 0.1f)
        return 0;
    if (t < 0.4f)
        return 1;
    if (t < 1)
        return 2;
    return t >= 1 + s.walk_duration ? 4 : 3;
}

// The end of the race is tested first, so the last lap wins over the halfway one: with a limit of
// 2 and half_race_lap 1, lap 1 gives 2.
int finish_texture(int lap, int lap_limit, int half_race_lap)
{
    if (lap >= lap_limit)
        return 3;
    if (lap + 1 == lap_limit)
        return 2;
    return lap == half_race_lap ? 1 : 0;
}

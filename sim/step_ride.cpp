/*
 * Runs bikes through a control script without a display and prints their states as CSV. The
 * command line is checked into a RideOptions first; opening a scene then reads the script and
 * setup, loads the ground, makes the physics world and places the bikes. Each tick sets the
 * controls, collides, steps the world and then the bikes, and the scene must be closed at the end,
 * even when opening it failed. Terrain, physics world and clock seams are global, shared with the
 * rest of the simulation, so a scene does not own its surroundings alone.
 */
#include "sim/step_ride.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numeric>
#include <sys/stat.h>

#include "core/app.h"
#include "core/datafile.h"
#include "core/program_options.h"
#include "sim/bike.h"
#include "sim/collision.h"
#include "sim/collision_shape.h"
#include "sim/engine.h"
#include "sim/pack_collision.h"
#include "sim/rider_setup.h"
#include "sim/scenery_collision.h"
#include "sim/setup.h"
#include "sim/step.h"
#include "sim/step_body.h"
#include "sim/world.h"
#include "track/gates.h"
#include "track/ground.h"
#include "track/terrain.h"

// The ranges in these texts are enforced separately in option_value, so a changed limit has to be
// changed in both places, and a new option needs a branch there.
static const ProgramOption ride_options[] = {
    {"--track", "DIR|flat", nullptr, "track directory to ride on, or flat ground (needed)"},
    {"--bike", "MODEL", nullptr, "bike model of every bike (needed)"},
    {"--script", "FILE", nullptr, "control script: TIME CONTROL VALUE lines (needed)"},
    {"--seconds", "S", nullptr, "length of the ride, above 0 and at most 86400 (needed)"},
    {"--bikes", "N", "1", "bikes side by side, 1 to 160"},
    {"--gate", "K", "0", "start place of the first bike, 0 to 159"},
    {"--setup", "FILE", "the settings' defaults", "bike setup file"},
    {"--every", "TICKS", "16", "a CSV row every TICKS ticks of 1/128 s, 1 to 1000000"},
    {"--drop", "FEET", "0", "start this high above the ground, 0 to 10000"},
    {"--speed", "FTPS", "0", "start at this forward speed in ft/s, -1000 to 1000"},
};

static const ProgramInfo ride_program{
    "trialto-ride", nullptr, "Ride bikes played by a control script, headless, and print CSV rows of their states.",
    ride_options};

static bool option_value(const GivenOption &g, RideOptions *o, std::string *error)
{
    const std::string name = g.option->name;
    const char *n = g.option->name, *text = g.value;
    if (name == "--track" || name == "--bike" || name == "--script" || name == "--setup") {
        // Picks the field to fill by reference. The last case needs no test, because the condition
        // above lets only four names in.
        std::string &s = name == "--track"    ? o->track
                         : name == "--bike"   ? o->bike
                         : name == "--script" ? o->script
                                              : o->setup;
        s = text;
        return true;
    }
    double v = 0;
    if (name == "--seconds") {
        // Above 0: a ride of no time has nothing to show.
        if (!read_real_number(text, 0, 86400, &v) || v <= 0) {
            *error = bad_value(n, text, "a number above 0, at most 86400");
            return false;
        }
        o->seconds = v;
        return true;
    }
    if (name == "--bikes")
        return option_int(n, text, 1, slot_count, &o->bikes, error);
    if (name == "--gate")
        return option_int(n, text, 0, slot_count - 1, &o->gate, error);
    if (name == "--every")
        return option_int(n, text, 1, 1000000, &o->every, error);
    if (name == "--drop" || name == "--speed") {
        // Both are distances or speeds in feet with one number each; only the speed may be
        // negative, for a bike rolling backwards.
        bool drop = name == "--drop";
        if (!option_real_number(n, text, drop ? 0 : -1000, drop ? 10000 : 1000, &v, error))
            return false;
        (drop ? o->drop : o->speed) = static_cast<float>(v);
        return true;
    }
    *error = "unknown option '" + name + "'"; // in the table, not yet here
    return false;
}

static bool apply_ride_options(const ParsedArguments &args, RideOptions *o, std::string *error)
{
    for (const GivenOption &g : args.given)
        if (!option_value(g, o, error))
            return false;
    // option_value stores only seconds above 0, so 0 or less here means that the option was not
    // given.
    if (o->track.empty() || o->bike.empty() || o->script.empty() || o->seconds <= 0) {
        *error = "--track, --bike, --script and --seconds are required";
        return false;
    }
    return true;
}

bool parse_ride_options(int argc, char **argv, RideOptions *o, std::string *error)
{
    ParsedArguments args;
    return parse_arguments(ride_program, argc, argv, &args, error) && apply_ride_options(args, o, error);
}

// Appends to *out, so the caller passes an empty string. Blocks are added by length, not as C
// strings, so a zero byte does not cut the text short.
static bool read_text(const std::string &name, std::string *out)
{
    DataStream *s = open_data(name.c_str(), "rb");
    if (!s)
        return false;
    char block[4096];
    size_t n;
    while ((n = get_block(s, block, sizeof block)) > 0)
        out->append(block, n);
    close_data(s);
    return true;
}

static bool is_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A track directory on disk is read as it is; anything else is a game name.
// The build tree holds a directory of learned lines under each track's name,
// so a directory without heights is not taken for the track.
static std::string track_directory(const std::string &track)
{
    // A name that already begins with "@" passes unchanged and gets no second one.
    // apply_ride_options has refused an empty name before this.
    if (track[0] == '@' || is_file(track + "/terrain.hf"))
        return track;
    return "@" + track;
}

static bool load_ride_ground(const std::string &track, std::string *error)
{
    // Comes before the flat case returns, so a flat ride does not keep the gates of a track loaded
    // earlier.
    free_timing_gates();
    if (track == "flat") {
        // 256 cells of 16 ft: 4096 ft square, flat at 0, default surface.
        init_terrain(&terrain, 7, 16);
        return true;
    }
    std::string dir = track_directory(track);
    if (!load_ground(&terrain, dir.c_str(), 0)) {
        *error = "cannot load the track '" + track + "'";
        return false;
    }
    read_timing_gates((dir + "/timing_gates").c_str());
    return true;
}

// The wheels roll at the speed, and the engine turns with the rear wheel in
// the lowest gear that keeps it below the upshift speed.
static void give_speed(Bike *bike, float speed)
{
    // Forward is the frame's negative z axis. All bodies get the same velocity, so the joints
    // between them are not pulled apart at the start.
    Vec3 v = body_axis(bike->bodies[body_frame], 0, 0, -1) * speed;
    for (dBodyID b : bike->bodies)
        dBodySetLinearVel(b, v.x, v.y, v.z);
    const BikeModel &m = bike->model;
    float radii[2] = {m.front_rim_radius + m.front_tyre_radius, m.rear_rim_radius + m.rear_tyre_radius};
    for (int w = 0; w < 2; w++) {
        dBodyID wheel = bike->bodies[w == 0 ? body_front_wheel : body_rear_wheel];
        // Forward rolling turns the wheel about its negative x axis. At 30 ft/s and a radius of 1
        // ft that is -30 rad/s, which makes the tyre stand still where it meets the ground instead
        // of skidding.
        Vec3 spin = body_axis(wheel, 1, 0, 0) * (-speed / radii[w]);
        dBodySetAngularVel(wheel, spin.x, spin.y, spin.z);
    }
    double wheel_rate = speed / radii[1];
    set_gear(bike, 0);
    // overall_ratio reads the gear in use, so each gear is engaged before its engine speed is
    // judged. The top gear ends the search even above the upshift speed, and a backward speed ends
    // it at once in the lowest gear.
    while (bike->controls.gear < gear_count(m) - 1 &&
           overall_ratio(bike) * wheel_rate * rad_per_s_to_rpm > m.shift_up_rpm)
        set_gear(bike, bike->controls.gear + 1);
    bike->drive.engine_speed = static_cast<float>(overall_ratio(bike) * wheel_rate);
    // Fills the whole history with the start velocity, so that no entry still says the rider was
    // at rest.
    for (auto &ring : bike->rider_velocity_ring)
        store(v, ring);
}

static Bike *place_bike(RideScene *scene, const RideOptions &o, int n)
{
    Bike *bike = create_bike(o.bike.c_str(), n, std::to_string(n + 1).c_str(), nullptr, nullptr, nullptr, nullptr);
    // Has to come before give_speed: apply_setup refuses a bike that moves, and its result is not
    // looked at here.
    apply_setup(bike, scene->setup, 0);
    GridPlace place = grid_position(o.gate + n, terrain.world_size);
    rotate_bike(bike, 0, 1, 0, place.heading);
    move_bike(bike, place.x, terrain_height(terrain, place.x, place.z), place.z);
    // Lifts the bike in quarter-foot steps until neither tyres nor body shapes touch, so it starts
    // less than about a quarter foot clear. The limit of 4000 steps, 1000 ft, ends the loop if the
    // bike never comes free.
    for (int i = 0; i < 4000 && bike_touches_ground(bike); i++)
        move_bike(bike, 0, 0.25f, 0);
    move_bike(bike, 0, o.drop, 0);
    if (o.speed != 0)
        give_speed(bike, o.speed);
    return bike;
}

// The scene whose tick the clock seam reports; the seam takes no argument and has to find it here.
// Null when no scene is open, and the seam then says 0.
static RideScene *ticking_scene;

// On false the scene may be half built, so the caller must still pass it to close_ride_scene.
bool open_ride_scene(RideScene *scene, const RideOptions &o, std::string *error)
{
    std::string script_text, setup_text;
    // The small files come first, so a mistake in them is reported before a track is loaded or a
    // world made.
    if (!read_text(o.script, &script_text)) {
        *error = "cannot read the script '" + o.script + "'";
        return false;
    }
    if (!parse_rider_script(script_text, &scene->script, error)) {
        *error = o.script + ": " + *error;
        return false;
    }
    if (!o.setup.empty()) {
        if (!read_text(o.setup, &setup_text)) {
            *error = "cannot read the setup '" + o.setup + "'";
            return false;
        }
        read_setup_text(scene->setup, setup_text.c_str(), nullptr);
    }
    // Game names ("@...") resolve through the file index of the data roots.
    file_list();
    if (!load_ride_ground(o.track, error))
        return false;
    create_physics_world();
    init_bike_step(&terrain);
    ticking_scene = scene;
    seams.race_tick_count = [] { return ticking_scene ? ticking_scene->tick : 0; };
    seams.race_start_tick = [] { return 0; };
    for (int n = 0; n < o.bikes; n++)
        scene->bikes.push_back(place_bike(scene, o, n));
    // Players and bikes are matched by index in ride_tick. Each bike has its own place in the
    // script, though all play the same one.
    scene->players.resize(scene->bikes.size());
    // Set only once the world and all bikes exist; close_ride_scene goes by it.
    scene->open = true;
    return true;
}

// As in the race tick: each bike with the ground and the scenery in its
// order, then the pairs fastest first.
static void collide_bikes(RideScene *scene)
{
    clear_pack(&scene->pack);
    for (Bike *b : scene->bikes)
        add_to_pack(&scene->pack, b, scene->tick);
    collide_pack_pairs(&scene->pack);
}

// The order matters: contacts made by the collisions are solved in the world step after them,
// while the forces from bike_step act in the next tick's world step.
void ride_tick(RideScene *scene)
{
    // Claimed again on every tick, since another scene may have been opened in between and the
    // clock would report that one's tick.
    ticking_scene = scene;
    double now = scene->tick * tick_seconds;
    bool reverse = scene->setup.reverse_steering.index == 1, sticky = scene->setup.sticky_dab.index == 1;
    for (size_t i = 0; i < scene->bikes.size(); i++)
        play_rider_script(scene->script, scene->players[i], now, scene->bikes[i], reverse, sticky);
    collide_bikes(scene);
    // Only the world step is timed here; controls, collisions and bike steps are left out of
    // world_step_seconds.
    auto start = std::chrono::steady_clock::now();
    step_physics_world();
    scene->world_step_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (Bike *b : scene->bikes)
        bike_step(b, terrain);
    // Counted last, so the clock seam gives the same number throughout a tick.
    scene->tick++;
}

// Reports the first bad bike by its index; *bike is written only when the result is false.
bool ride_scene_finite(const RideScene &scene, int *bike)
{
    for (size_t i = 0; i < scene.bikes.size(); i++)
        if (!bike_state_finite(scene.bikes[i])) {
            *bike = static_cast<int>(i);
            return false;
        }
    return true;
}

// FNV-1a: xor first, then multiply. The running value goes in and out through h, so several blocks
// chain into one hash that depends on their order.
static void hash_bytes(uint64_t *h, const void *data, size_t n)
{
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < n; i++) {
        *h ^= p[i];
        *h *= 1099511628211ull;
    }
}

// Compares runs bit for bit: the smallest difference in a position or velocity changes the result,
// as does another order of bikes or another size of dReal. Only three numbers per vector are
// hashed because ODE's fourth is padding.
uint64_t ride_scene_hash(const RideScene &scene)
{
    uint64_t h = 14695981039346656037ull;
    for (const Bike *b : scene.bikes)
        for (dBodyID body : b->bodies) {
            hash_bytes(&h, dBodyGetPosition(body), 3 * sizeof(dReal));
            hash_bytes(&h, dBodyGetLinearVel(body), 3 * sizeof(dReal));
            hash_bytes(&h, dBodyGetAngularVel(body), 3 * sizeof(dReal));
        }
    return h;
}

void close_ride_scene(RideScene *scene)
{
    for (Bike *b : scene->bikes)
        destroy_bike(b);
    scene->bikes.clear();
    // When opening failed early there may be no physics world yet, so the contacts are emptied
    // only for a scene that was fully opened.
    if (scene->open)
        dJointGroupEmpty(physics.contacts);
    if (ticking_scene == scene)
        ticking_scene = nullptr;
    // Takes the ground away from the bike step before free_ground releases it below.
    init_bike_step(nullptr);
    free_timing_gates();
    free_ground(&terrain);
    scene->open = false;
}

static void write_rows(const RideScene &scene, FILE *out)
{
    double t = scene.tick * tick_seconds;
    for (size_t i = 0; i < scene.bikes.size(); i++) {
        const Bike *b = scene.bikes[i];
        const dReal *p = dBodyGetPosition(b->bodies[body_frame]);
        // The columns must match the header line printed by ride_main. Gears count from 0 inside
        // and from 1 in the output.
        fprintf(out, "%.4f,%zu,%.3f,%.3f,%.3f,%.3f,%.0f,%d,%.4f,%.4f,%.4f,%d\n", t, i, p[0], p[1], p[2], bike_speed(b),
                engine_rpm(b), b->controls.gear + 1, bike_lean_angle(b->bodies[body_frame]),
                dJointGetSliderPosition(b->joints[joint_fork]), dJointGetHingeAngle(b->joints[joint_swingarm_pivot]),
                bike_crashed(b) ? 1 : 0);
    }
}

// Returns 0 for a full ride, 1 when the scene cannot be opened and 3 when a bike's state stops
// being finite; argument handling returns its own codes.
int ride_main(int argc, char **argv, FILE *out, FILE *err)
{
    // The command line is settled before any data is read.
    ParsedArguments args;
    int answered = answer_arguments(ride_program, argc, argv, &args, out, err);
    if (answered >= 0)
        return answered;
    RideOptions o;
    std::string error;
    if (!apply_ride_options(args, &o, &error))
        return refuse_arguments(ride_program, error, err);
    RideScene scene;
    if (!open_ride_scene(&scene, o, &error)) {
        fprintf(err, "trialto-ride: %s\n", error.c_str());
        close_ride_scene(&scene);
        return 1;
    }
    // Rounded to the nearest tick of 1/128 s: 10 s are 1280 ticks, while 0.001 s rounds to 0 and
    // prints just the starting rows. The longest ride, 86400 s, makes 11059200 ticks, well within
    // an int.
    int ticks = static_cast<int>(std::lround(o.seconds / tick_seconds));
    fprintf(out, "t,bike,x,y,z,speed,rpm,gear,lean,fork,shock,crashed\n");
    write_rows(scene, out);
    auto start = std::chrono::steady_clock::now();
    int status = 0;
    while (scene.tick < ticks) {
        ride_tick(&scene);
        int bad;
        // Checked before the rows are written, so a broken state never reaches the CSV.
        if (!ride_scene_finite(scene, &bad)) {
            fprintf(err, "trialto-ride: bike %d left the finite numbers at tick %d; the run stops here\n", bad,
                    scene.tick);
            status = 3;
            break;
        }
        // With 16 there are rows at ticks 0, 16, 32 and so on, 0.125 s apart. The last tick has a
        // row only if it is a multiple.
        if (scene.tick % o.every == 0)
            write_rows(scene, out);
    }
    // Covers the whole loop including the writing of rows, unlike world_step_seconds.
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close_ride_scene(&scene);
    fflush(out);
    // Closing leaves scene.tick alone, so it can still be read here. A wall time of 0 prints a
    // rate of 0 instead of dividing by it.
    fprintf(err, "ticks=%d wall=%.3f ticks_per_s=%.0f\n", scene.tick, wall, wall > 0 ? scene.tick / wall : 0.0);
    return status;
}

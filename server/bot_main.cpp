// trialto-bot: joins a race server with robot riders, each in its own
// process with its own connection, riding the real physics under the auto
// pilot. For tests, for load, and to fill a server.
//
//   trialto-bot --connect HOST[:PORT] [OPTION]...   (--help lists them)
//
// Each rider prints "RESULT <numbers>" with the final order of the race it
// rode, "RUTS race <id> same|differ" when the server's check of the ground
// came (races with ruts) and "CHAT <line>" for every text the server sent; with --one-race it
// leaves once its first race is over and exits 0, else 3 when time ran out.
// With --load-every S it prints every S seconds "LOAD at <wall clock s>
// bytes <received since the last line> max_state_age <ticks>" (how old
// another rider's newest state grew before the next came), for
// tools/server-load.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "core/datafile.h"
#include "core/program_options.h"
#include "core/setup.h"
#include "net/client.h"
#include "race/race.h"
#include "replay/demo.h"
#include "replay/history.h"
#include "replay/race_erosion.h"
#include "robots/auto_pilot.h"
#include "robots/robot.h"
#include "session/session.h"
#include "sim/bike.h"
#include "sim/erosion.h"
#include "sim/step_body.h"
#include "sim/world.h"
#include "track/catalogue.h"
#include "track/track_load.h"

namespace
{
struct BotOptions {
    std::string target;
    int riders = 1;
    int skill = 0;
    std::string password;
    double seconds = 0; // 0: no limit
    bool one_race = false;
    std::string chat;
    std::string home;
    double lag = 0;
    int loss = 0;
    double load_every = 0; // 0: no LOAD lines
};

// The load figures since the last LOAD line.
struct LoadFigures {
    double last_line = 0;
    int64_t bytes_at_line = 0;
    int max_state_age = 0;
    int newest[slot_count]; // each rider's newest state tick when last looked at
};

double wall_seconds()
{
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// How old another rider's newest state had grown when the next one came:
// the staleness a racing client lives with. A rider who went away never
// sends the next one and does not count.
void note_state_ages(LoadFigures *f)
{
    for (int s = 0; s < slot_count; s++) {
        const RemoteRider &r = connection.riders[s];
        if (s == connection.slot || !r.known || r.last_state_tick < 0 || !slot_has_bike(s)) {
            f->newest[s] = -1;
            continue;
        }
        if (r.last_state_tick == f->newest[s])
            continue;
        if (f->newest[s] >= 0)
            f->max_state_age = std::max(f->max_state_age, race.tick - 1 - f->newest[s]);
        f->newest[s] = r.last_state_tick;
    }
}

void print_load(const std::string &tag, LoadFigures *f)
{
    double now = wall_seconds();
    printf("%s LOAD at %.2f bytes %lld max_state_age %d\n", tag.c_str(), now,
           static_cast<long long>(connection.bytes_received - f->bytes_at_line), f->max_state_age);
    f->last_line = now;
    f->bytes_at_line = connection.bytes_received;
    f->max_state_age = 0;
}

volatile sig_atomic_t stop_requested = 0;

void on_signal(int)
{
    stop_requested = 1;
}

double seconds_now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

const ProgramOption bot_options[] = {
    {"--connect", "HOST[:PORT]", nullptr, "the race server to join (needed)"},
    {"--riders", "N", "1", "robot riders, each its own process and connection, 1 to 160"},
    {"--skill", "S", "0", "the robots' skill, 0 (novice) to 2 (expert)"},
    {"--password", "WORD", "none", "password the server asks for"},
    {"--seconds", "S", "0", "leave after S seconds, 0 to 1000000, 0 for no limit"},
    {"--one-race", nullptr, nullptr, "leave once the first race is over; exit 3 if time runs out first"},
    {"--chat", "TEXT", "none", "say TEXT once racing"},
    {"--home", "DIR", "the game's home directory", "home directory of the riders"},
    {"--fake-lag", "MS", "0", "simulated network delay in milliseconds, 0 to 1000"},
    {"--fake-loss", "PERCENT", "0", "simulated packet loss, 0 to 100"},
    {"--load-every", "S", "0", "print a LOAD line every S seconds, 0 to 3600, 0 for none"},
};

const ProgramInfo bot_program{"trialto-bot", nullptr, "Join a race server with robot riders.", bot_options};

// One option's value; false with the one-line reason.
bool apply(const GivenOption &g, BotOptions *o, std::string *error)
{
    const std::string a = g.option->name;
    const char *n = g.option->name, *v = g.value;
    if (a == "--one-race")
        o->one_race = true;
    else if (a == "--connect")
        o->target = v;
    else if (a == "--riders")
        return option_int(n, v, 1, slot_count, &o->riders, error);
    else if (a == "--skill")
        return option_int(n, v, 0, 2, &o->skill, error);
    else if (a == "--password")
        o->password = v;
    else if (a == "--seconds")
        return option_real_number(n, v, 0, 1e6, &o->seconds, error);
    else if (a == "--chat")
        o->chat = v;
    else if (a == "--home")
        o->home = v;
    else if (a == "--fake-lag") {
        double ms = 0;
        if (!option_real_number(n, v, 0, 1000, &ms, error))
            return false;
        o->lag = ms * 0.001;
    } else if (a == "--fake-loss")
        return option_int(n, v, 0, 100, &o->loss, error);
    else if (a == "--load-every")
        return option_real_number(n, v, 0, 3600, &o->load_every, error);
    else {
        *error = "unknown option '" + a + "'"; // in the table, not yet here
        return false;
    }
    return true;
}

// -1 to go on with *o, else the exit status: the answer to --help or
// --version, or 2 for a command line refused in one line.
int read_command_line(int argc, char **argv, BotOptions *o)
{
    ParsedArguments args;
    int answered = answer_arguments(bot_program, argc, argv, &args, stdout, stderr);
    if (answered >= 0)
        return answered;
    std::string error;
    for (const GivenOption &g : args.given)
        if (!apply(g, o, &error))
            return refuse_arguments(bot_program, error, stderr);
    if (o->target.empty())
        return refuse_arguments(bot_program, "--connect HOST is needed", stderr);
    return -1;
}

std::string bot_number(int rider)
{
    return std::to_string((getpid() * 7 + rider) % 900 + 100);
}

void print_results(const std::string &tag)
{
    std::string line = "RESULT";
    for (int i = 0; i < race.final_count; i++) {
        const StandingsEntry &e = race.final_results[i];
        const RaceSlot &s = race.slots[e.slot];
        if (s.bike && is_finished(e.slot))
            line += std::string(" ") + s.bike->resources.number;
    }
    printf("%s %s\n", tag.c_str(), line.c_str());
    printf("%s EROSION sent %d received %d dug %d\n", tag.c_str(), connection.erosion_sent, connection.erosion_received,
           erosion_queue.changes);
    fflush(stdout);
}

// Until the next tick is due, so that forty riders on one machine do not
// spend their time waking up: at least 1 ms, at most one tick.
useconds_t idle_microseconds(bool racing)
{
    if (!racing)
        return 7800;
    double due = (race.tick + 1 - server_tick_estimate()) / 128 * 1e6;
    return static_cast<useconds_t>(std::clamp(due, 1000.0, 7800.0));
}

// One rider: one connection, one headless race, until done.
int ride(const BotOptions &o, int rider)
{
    std::string number = bot_number(rider);
    std::string tag = "[bot " + number + "]";
    if (!o.home.empty())
        setenv("XDG_DATA_HOME", o.home.c_str(), 1);
    reset_data_roots();
    file_list();
    if (scan_tracks() < 1) {
        fprintf(stderr, "%s no tracks in the game data\n", tag.c_str());
        return 1;
    }
    create_physics_world();
    init_robots();
    init_erosion();
    race_seams.newest_state_tick = history_newest_tick;
    init_network();
    double origin = seconds_now();
    ClientHooks &h = connection.hooks;
    h.show = [tag](const std::string &line) {
        std::string l = line;
        while (!l.empty() && l.back() == '\n')
            l.pop_back();
        printf("%s %s\n", tag.c_str(), l.c_str());
        fflush(stdout);
    };
    h.now = [origin] { return seconds_now() - origin; };
    h.local_info = [number] { return RiderInfo{default_bike, "", "", "", "", number, "Bot " + number}; };
    h.local_lineup = lineup_robot;
    h.skill = o.skill;
    // The rider is built as a robot, so the auto pilot knows him; then the
    // connection makes him the local rider, whose gates are reported.
    h.race_ready = [] { robot_rider(connection.slot); };
    h.reset_race = [](const int *lineup, bool record, int ticks, int laps, int skill) {
        return reset_race(lineup, false, record, ticks, laps, skill);
    };
    connection.password = o.password;
    connection.link.lag = o.lag;
    connection.link.loss = o.loss;
    connect_to_server(o.target);
    bool chatted = false, raced = false, done = false;
    uint32_t raced_race = 0, printed_ruts_race = 0, results_race = 0;
    double leave_at = -1; // one race: when to go once it is over
    int joins = 1;
    int shown_texts = 0;
    LoadFigures load;
    load.last_line = wall_seconds();
    std::fill(load.newest, load.newest + slot_count, -1);
    while (!stop_requested && !done) {
        double t = seconds_now() - origin;
        if (o.seconds > 0 && t > o.seconds)
            break;
        if (connection.target.empty() && connection.socket < 0) {
            // Dropped before it ever raced (a handshake lost on a poor link):
            // try again, as a player would; refused or told to go later, stop.
            if (raced_race != 0 || ++joins > 3)
                break;
            printf("%s trying again\n", tag.c_str());
            connect_to_server(o.target);
        }
        int ran = 0;
        bool racing = connection.state == conn_racing && track_is_loaded() && slot_has_bike(connection.slot);
        if (racing) {
            while (ran < 16 && race.tick + 1 <= server_tick_estimate()) {
                network_step();
                if (connection.state != conn_racing || !slot_has_bike(connection.slot))
                    break;
                auto_pilot(connection.slot);
                race_tick();
                note_state_ages(&load);
                ran++;
            }
        }
        if (o.load_every > 0 && wall_seconds() - load.last_line >= o.load_every)
            print_load(tag, &load);
        if (ran == 0)
            network_step();
        for (; shown_texts < static_cast<int>(connection.texts.size()); shown_texts++)
            printf("%s CHAT %s\n", tag.c_str(), connection.texts[shown_texts].c_str());
        if (connection.state == conn_racing && connection.start_gate != no_slot) {
            raced = true;
            raced_race = connection.race;
            if (!chatted && !o.chat.empty())
                chatted = send_chat(o.chat);
        }
        if (raced && race.results_final && connection.race == raced_race && raced_race != results_race &&
            leave_at < 0) {
            print_results(tag);
            results_race = raced_race; // once a race, however long the pause
            raced = false;
            // Ride on for a moment, as a player does past the line: until the
            // others have our finish, our states must keep coming, or their
            // race rules stop waiting for a rider gone silent.
            if (o.one_race)
                leave_at = seconds_now() + 2;
        }
        if (connection.ruts_checked_race != 0 && connection.ruts_checked_race != printed_ruts_race) {
            printed_ruts_race = connection.ruts_checked_race;
            printf("%s RUTS race %u %s\n", tag.c_str(), printed_ruts_race, connection.ruts_in_step ? "same" : "differ");
        }
        // With ruts the server's check of the ground comes after the results.
        bool ruts_told = race.erode <= 0 || connection.ruts_checked_race == raced_race;
        if (leave_at > 0 && seconds_now() >= leave_at &&
            ((connection.out.packets.empty() && ruts_told) || seconds_now() >= leave_at + 13)) {
            for (; shown_texts < static_cast<int>(connection.texts.size()); shown_texts++)
                printf("%s CHAT %s\n", tag.c_str(), connection.texts[shown_texts].c_str());
            done = true;
        }
        static double last_clock_line = 0;
        if (getenv("TRIALTO_BOT_CLOCK") && t - last_clock_line > 5) {
            last_clock_line = t;
            printf("%s clock %.2f race tick %d server estimate %.1f", tag.c_str(), t, race.tick,
                   server_tick_estimate());
            if (Bike *b = slot_bike(connection.slot)) {
                Vec3 p = body_position(b->bodies[body_frame]);
                printf(" gate %d at %.1f %.1f", connection.start_gate, p.x, p.z);
            }
            printf("\n");
        }
        fflush(stdout);
        if (ran < 2)
            usleep(idle_microseconds(racing));
    }
    disconnect_from_server();
    destroy_race_bikes();
    unload_race_track();
    destroy_physics_world();
    free_index();
    return done || !o.one_race ? 0 : 3;
}
} // namespace

int main(int argc, char **argv)
{
    BotOptions o;
    int answered = read_command_line(argc, argv, &o); // before any data or connection
    if (answered >= 0)
        return answered;
    struct sigaction sa {
    };
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    if (o.riders == 1)
        return ride(o, 0);
    std::vector<pid_t> children;
    for (int i = 0; i < o.riders; i++) {
        fflush(stdout);
        pid_t p = fork();
        if (p == 0)
            _exit(ride(o, i));
        if (p > 0)
            children.push_back(p);
    }
    int worst = 0;
    for (pid_t p : children) {
        int status = 0;
        while (waitpid(p, &status, 0) < 0 && errno == EINTR) {
            if (stop_requested)
                kill(p, SIGTERM);
        }
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
        worst = std::max(worst, code);
    }
    return worst;
}

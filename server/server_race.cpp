// The server's race: the game's own race record and rules, fed by the gate
// passages the clients report instead of by simulated bikes. The start is
// the warmup after the first rider joined; the end is the race rules' final
// results; the next race follows a pause.
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/datafile.h"
#include "core/datafile_stream.h"
#include "race/race.h"
#include "server/server.h"
#include "server/server_judge.h"
#include "sim/bike.h"
#include "track/gates.h"
#include "track/track_load.h"

namespace
{
constexpr int never = -(1 << 30);
// A passage may be stamped this far past the server's clock: the client's
// clock follows the server's through the network delay.
constexpr int passage_lead_ticks = 4 * 128;
// How far ahead of the rider's next position a passage may lie (skipped gates).
constexpr int passage_skip = 8;
// A rider joining this long before the start makes everybody learn the
// field again; a later one waits for the next race.
constexpr int roster_renewal_ticks = 3 * 128;
constexpr int silence_grace_ticks = 4 * 128;

int racing_riders()
{
    int n = 0;
    for (int s = 0; s < slot_count; s++)
        n += race.slots[s].bike != nullptr;
    return n;
}

int connected_clients()
{
    int n = 0;
    for (const ServerClient &c : server.clients)
        n += c.phase >= phase_joining;
    return n;
}

// Every race that started leaves its results, finished or not.
void save_server_results()
{
    std::string path = server_results_path();
    make_directories(path.substr(0, path.rfind('/') + 1).c_str()); // a home the game never made
    if (write_server_results(path, server_results_text(static_cast<long>(time(nullptr)))))
        server_log("Results written to %s", path.c_str());
}

void log_final_results()
{
    for (int i = 0; i < race.final_count; i++) {
        const StandingsEntry &e = race.final_results[i];
        const RaceSlot &s = race.slots[e.slot];
        server_log("Result %d: slot %d number %s%s", i + 1, e.slot, s.bike ? s.bike->resources.number : "?",
                   rider_disqualified(e.slot) ? " (disqualified)"
                   : is_finished(e.slot)      ? ""
                                              : " (not finished)");
    }
}

void place_rider(int slot)
{
    ServerClient &c = server.clients[slot];
    bool early = server.phase == race_warmup_phase && server.tick < server.start_tick - 128;
    c.start_gate = early && server.next_gate < slot_count ? server.next_gate++ : no_slot;
    if (c.start_gate == no_slot || race.slots[slot].bike)
        return;
    RaceSlot &s = race.slots[slot];
    s.bike = create_bike(c.info.model.c_str(), slot, c.info.number.c_str(), nullptr, nullptr, nullptr, nullptr);
    s.kind = slot_replayed;
    s.gates = {};
    server.state_arrival[slot] = server.tick;
}

void start_race()
{
    server.phase = race_running;
    server_log("Race %u started with %d riders", server.race_id, racing_riders());
    update_standings();
}

void end_race()
{
    server.phase = race_over_pause;
    server.next_race_time = server.clock + server.config.pause;
    server.races_finished++;
    server_log("Race %u is over", server.race_id);
    log_final_results();
    save_server_results();
    send_ruts_check();
}
} // namespace

std::string server_results_path()
{
    std::string home = server.config.home;
    if (home.empty())
        home = roots(0) ? roots(0) : ".";
    if (home.back() != '/')
        home += '/';
    return home + "results.txt";
}

void server_remove_rider(int slot)
{
    ServerClient &c = server.clients[slot];
    c.start_gate = no_slot;
    server.state_arrival[slot] = never;
    if (server.phase != race_running)
        clear_judgement(slot); // during the race his record stays for the results
    // A rider gone before the start has no place in the race; one gone during
    // it stays in the results with the gates he passed.
    if (server.phase != race_running && server.phase != race_over_pause && race.slots[slot].bike)
        remove_rider(slot);
}

void race_state_arrived(int slot)
{
    server.state_arrival[slot] = server.tick;
    judge_state(slot);
}

void open_next_race()
{
    destroy_race_bikes();
    for (int s = 0; s < slot_count; s++) {
        server.state_arrival[s] = never;
        free_gate_progress(&race.slots[s].gates);
        race.slots[s] = {};
    }
    server.race_id++;
    for (int s = 0; s < slot_count; s++)
        clear_judgement(s);
    server.first_finish_tick = 0;
    server.phase = race_idle;
    fresh_ground_for_race();
    for (ServerClient &c : server.clients)
        c.restart_asked = false;
    server.next_gate = 0;
    race.online = true;
    race.local_slot = no_slot;
    race.start_gate = 0; // the server judges; it never warms up
    race.time_trial = false;
    race.tick = server.tick;
    race.duration_ticks = server.config.minutes * 60 * 128;
    race.extra_laps = server.config.minutes > 0 ? std::max(server.config.laps, 0) : std::max(server.config.laps, 1);
    bool timed = race.duration_ticks > 0;
    race.race_laps = timed ? race_laps_open : race.extra_laps;
    race.half_race_lap = timed ? race_laps_open : (race.extra_laps + 1) / 2;
    race.results_final = false;
    race.standings_count = 0;
    race.final_count = 0;
    race.best_lap = race.last_lap = 0;
    race.erode = server.config.erode;
    server.start_tick = server.tick + static_cast<int>(server.config.warmup * 128);
    race.start_tick = server.start_tick;
    race.starter_tick = server.start_tick - 640;
    server_log("Race %u opened on %s: %s", server.race_id, server.track_dir.c_str(), race_length_text().c_str());
}

void renew_race_roster()
{
    if (server.phase != race_warmup_phase || server.tick >= server.start_tick - roster_renewal_ticks)
        return;
    bool placed = false;
    for (const ServerClient &c : server.clients)
        placed = placed || (c.phase >= phase_placed && c.race == server.race_id);
    if (!placed)
        return;
    for (int s = 0; s < slot_count; s++) {
        if (race.slots[s].bike)
            remove_rider(s);
        server.clients[s].start_gate = no_slot;
    }
    server.race_id++;
    server.next_gate = 0;
    server_log("Race %u: the riders are told again of everybody", server.race_id);
}

void rider_joined_race(int slot)
{
    if (server.phase == race_idle) {
        server.phase = race_warmup_phase;
        server.start_tick = server.tick + static_cast<int>(server.config.warmup * 128);
        race.start_tick = server.start_tick;
        race.starter_tick = server.start_tick - 640;
        server_log("Race %u starts in %.0f seconds", server.race_id, server.config.warmup);
    }
    if (slot != no_slot)
        place_rider(slot);
}

bool race_takes_passages(int slot)
{
    const RaceSlot &s = race.slots[slot];
    return server.phase == race_running && s.bike && !s.gates.finished && !race.results_final;
}

const char *passage_rule_fault(int slot, int position, int time)
{
    const RaceSlot &s = race.slots[slot];
    if (track_gates.checkpoint_count == 0)
        return "the track has no gates";
    if (position < s.gates.position - 3 || position > s.gates.position + passage_skip)
        return "out of the gates' order";
    if (time < server.start_tick)
        return "stamped before the start";
    if (time > server.tick + passage_lead_ticks)
        return "stamped ahead of the race clock";
    return nullptr;
}

void take_gate_passage(int slot, int position, int time)
{
    RaceSlot &s = race.slots[slot];
    stamp_gate_passage(&s.gates, position, time);
    if (is_lap_end(position))
        finish_at_lap_end(slot);
    update_standings();
}

std::string unique_rider_number(int slot, const std::string &wanted)
{
    auto taken = [slot](const std::string &number) {
        for (int s = 0; s < slot_count; s++) {
            const ServerClient &c = server.clients[s];
            if (s != slot && c.phase >= phase_joining && c.info.number == number)
                return true;
        }
        return false;
    };
    if (!taken(wanted))
        return wanted;
    // His slot's number first: the one he would have had without a choice.
    std::string number = std::to_string(slot + 1);
    for (int n = 1; taken(number) && n < 1000; n++)
        number = std::to_string(n);
    server_log("Client %d asked for number %s, which another rider has; he rides as %s", slot,
               safe_text(wanted, rider_number_chars).c_str(), number.c_str());
    queue_to_client(
        slot,
        {item_text, 0, "Number " + safe_text(wanted, rider_number_chars) + " is taken: you ride as " + number, {}, {}});
    return number;
}

void server_race_tick()
{
    switch (server.phase) {
    case race_idle:
        race.start_tick = server.start_tick = server.tick + static_cast<int>(server.config.warmup * 128);
        break;
    case race_warmup_phase:
        if (connected_clients() == 0) {
            server.phase = race_idle;
        } else if (server.tick >= server.start_tick) {
            if (racing_riders() > 0)
                start_race();
            else
                open_next_race(); // everybody came too late for this one
        }
        break;
    case race_running:
        judge_race_tick();
        if (server.tick % 128 == 0)
            update_standings(); // silent riders stop being waited for
        if (race.results_final)
            end_race();
        break;
    case race_over_pause:
        if (server.clock >= server.next_race_time)
            open_next_race();
        break;
    }
}

bool start_server(const ServerConfig &config)
{
    server.config = config;
    for (int &t : server.state_arrival)
        t = never;
    // No results seam: the server writes its own file when the race is over,
    // also when nobody finished, where the game's writer waits for a winner.
    race_seams = {};
    // The race rules stop waiting for a rider silent for a second; the server
    // gives a network hiccup a few seconds more before it judges without him,
    // and never waits for one race control has set aside.
    race_seams.state_age_ticks = [](int slot) {
        if (rider_set_aside(slot))
            return max_tick; // disqualified, standing still or out of time
        return server.tick - server.state_arrival[slot] - silence_grace_ticks;
    };
    return true;
}

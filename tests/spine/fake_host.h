// A clock that only moves when the loop sleeps or the test says so, and an
// event queue with time stamps, behind the loop's host interface; and the
// race, the track and the connection the loop reads, set by hand.
#pragma once

#include <deque>
#include <memory>

#include "core/app.h"
#include "net/client.h"
#include "race/race.h"
#include "session/session.h"
#include "sim/bike.h"
#include "track/track_load.h"
#include "ui/main_loop.h"

struct StampedEvent {
    double time;
    InputEvent event;
};

struct FakeHost {
    double time = 0;
    double slept = 0;
    std::deque<StampedEvent> events;

    LoopHost host()
    {
        LoopHost h;
        h.now = [this] { return time; };
        h.sleep = [this](double s) {
            if (s > 0) {
                time += s;
                slept += s;
            }
        };
        h.next_event = [this](InputEvent *e) {
            if (events.empty())
                return false;
            *e = events.front().event;
            events.pop_front();
            return true;
        };
        h.next_event_before = [this](double t, InputEvent *e) {
            if (events.empty() || events.front().time > t)
                return false;
            *e = events.front().event;
            events.pop_front();
            return true;
        };
        return h;
    }
};

// A loaded track as the loop sees one: it has a directory.
inline void pretend_track_loaded(bool loaded)
{
    current_track.dir = loaded ? "testtrack" : "";
}

// Stand-in bikes in the slots the test names; the loop only asks whether a
// slot has one and hands the local one its controls.
inline std::unique_ptr<Bike> stand_in_bikes[slot_count];
inline void give_bike(int slot)
{
    if (!stand_in_bikes[slot])
        stand_in_bikes[slot] = std::make_unique<Bike>();
    race.slots[slot].bike = stand_in_bikes[slot].get();
}

// Online as far as the loop can tell: a client whose datagrams go nowhere,
// whose server stands at `server_tick` (its clock does not move).
inline void pretend_online(int server_tick)
{
    client_send_seam = [](const uint8_t *, int) {};
    connection.hooks.now = [] { return 0.0; };
    connection.latest_server_tick = server_tick;
    connection.latest_server_time = 0;
}

// Resets the process-wide loop state between cases.
inline void reset_loop_state()
{
    app = App{};
    seams = Seams{};
    reset_bindings();
    loop_race_tick = race_tick;
    for (RaceSlot &s : race.slots)
        s.bike = nullptr;
    race.local_slot = no_slot;
    race.tick = race.start_tick = 0;
    pretend_track_loaded(false);
    client_send_seam = nullptr;
    connection.latest_server_tick = -1;
}

// A clock that only moves when the loop sleeps or the test says so, and an
// event queue with time stamps, behind the loop's host interface.
#pragma once

#include <deque>

#include "core/app.h"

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

// Resets the process-wide loop state between cases.
inline void reset_loop_state()
{
    app = App{};
    seams = Seams{};
    reset_bindings();
}

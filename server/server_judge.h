// Race control: the server believes a rider's gate passage only when the
// states he sent put him at that gate at that tick, refuses passages out of
// time order or from long ago, counts states no bike could produce, and
// disqualifies a rider who keeps doing either. It also decides who no
// longer holds the race: riders who stand still, and everybody once the
// field's time after the winner has run out.
#pragma once

#include <string>

#include "server/server.h"

// A gate passage item from a racing client: judged now when his states
// allow, else as soon as they do. A passage taken is stamped into the race
// and relayed to the other riders.
void judge_gate_passage(int slot, const ReliableItem &item);
// The client's newest state (in its client record) came in.
void judge_state(int slot);
// Every tick of a running race: passages whose states are late, riders
// standing still, the time after the winner.
void judge_race_tick();
// Forgets what race control knew of a slot (a new race, a rider gone).
void clear_judgement(int slot);
// Not waited for by the race rules: disqualified, idle, or out of time.
bool rider_set_aside(int slot);
bool rider_disqualified(int slot);

// ---- Results (server_results.cpp) ----

// The results file's text: the finishers as the game writes them, then the
// riders who did not finish ("DNF") and the disqualified ones ("DSQ"), then
// every listed rider's gate times. `date` is seconds since 1970.
std::string server_results_text(long date);
// Writes the text beside `path` and renames it over, with the data synced
// first: the file is whole or not there. False (and logged) on any error.
bool write_server_results(const std::string &path, const std::string &text);

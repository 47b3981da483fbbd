// The robot roster: eighty riders numbered 20 to 99, each with a personality
// and a 125 two-stroke or 250 four-stroke of the catalogue. Each race takes
// them in a shuffled order, one per robot entry of the lineup.
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "core/datafile.h"
#include "core/settings.h"
#include "race/race.h"
#include "robots/robot.h"
#include "sim/bike_catalogue.h"

namespace
{
constexpr int roster_size = 80;

struct RosterRow {
    std::string number;
    const char *personality;
    const char *model;
    int look; // which graphics the rider wears
};

const char *const two_strokes[] = {"kx125", "yz125", "cr125", "rm125", "125sx"};
const char *const four_strokes[] = {"crf250(2018)", "fc250(2018)",  "kx250f(2018)",
                                    "rmz250(2018)", "yz250f(2018)", "250sxf(2018)"};

// Half of them quenta, a quarter each vilo and sabo; the bikes alternate.
RosterRow row(int i)
{
    static const char *const kinds[] = {"quenta", "vilo", "quenta", "sabo"};
    const char *model = i % 2 == 0 ? two_strokes[(i / 2) % 5] : four_strokes[(i / 2) % 6];
    return {std::to_string(20 + i), kinds[i % 4], model, i};
}

// The model's own picture with "-alt1" added, when the game data has it.
const char *alternative_bike_texture(const char *model)
{
    static std::map<std::string, std::string> found; // by model; "" when there is none
    auto at = found.find(model);
    if (at == found.end()) {
        std::string p = model_for_bike(model).bike_texture ? model_for_bike(model).bike_texture : "";
        std::string alt;
        if (p.size() > 4 && p.compare(p.size() - 4, 4, ".png") == 0) {
            alt = p.substr(0, p.size() - 4) + "-alt1.png";
            DataStream *s = open_data(alt.c_str(), "rb");
            if (s)
                close_data(s);
            else
                alt.clear();
        }
        at = found.emplace(model, alt).first;
    }
    return at->second.empty() ? nullptr : at->second.c_str();
}

// Eighty riders, so the looks are mixed from a few pictures of each kind.
RosterRider rider_of(const RosterRow &r)
{
    static const char *const bodies[] = {nullptr, "@rider_body-alt1.png", "@rider_body-black.png",
                                         "@rider_body-green.png"};
    static const char *const heads[] = {nullptr, "@rider_head-alt1.png", "@rider_head-yellow.png"};
    static const char *const wheels[] = {nullptr, "@wheels-alt1.png", "@wheels-gold.png"};
    int i = r.look;
    return {r.model,
            r.number,
            bodies[i % 4],
            heads[(i / 4) % 3],
            (i / 2) % 2 ? alternative_bike_texture(r.model) : nullptr,
            wheels[(i / 3) % 3]};
}

int order[roster_size];
int next_taken;

bool wanted(const RosterRow &r, int code)
{
    if (code == lineup_robot_two_stroke)
        return strstr(r.model, "125") != nullptr;
    if (code == lineup_robot_four_stroke)
        return strstr(r.model, "250") != nullptr;
    if (code >= lineup_numbered_robot)
        return r.number == std::to_string(code - lineup_numbered_robot);
    return true;
}
} // namespace

void start_roster(unsigned seed)
{
    std::mt19937 shuffle(seed);
    for (int i = 0; i < roster_size; i++)
        order[i] = i;
    for (int j = roster_size - 1; j >= 1; j--)
        std::swap(order[j], order[shuffle() % static_cast<unsigned>(j + 1)]);
    next_taken = 0;
}

RosterRider pick_robot_rider(int slot, int code)
{
    int n = next_taken % roster_size;
    // The player's number stays his: a robot wearing it goes to the back.
    const std::string &own = settings.setup.number.value;
    if (code < lineup_numbered_robot && row(order[n]).number == own)
        std::swap(order[n], order[roster_size - 1]);
    if (code != lineup_robot) {
        // From the last row down to the one after the next to be taken.
        for (int k = roster_size - 1; k > n; k--)
            if (wanted(row(order[k]), code)) {
                std::swap(order[k], order[n]);
                break;
            }
    }
    next_taken++;
    RosterRow r = row(order[n]);
    note_robot_personality(slot, personality_index(r.personality));
    return rider_of(r);
}

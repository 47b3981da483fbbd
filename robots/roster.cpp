// The robot roster: eighty riders numbered 20 to 99, each with a personality
// and a 125 two-stroke or 250 four-stroke of the catalogue. Each race takes
// them in a shuffled order, one per robot entry of the lineup.
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "race/race.h"
#include "robots/robot.h"

namespace
{
constexpr int roster_size = 80;

struct RosterRow {
    std::string number;
    const char *personality;
    const char *model;
};

const char *const two_strokes[] = {"kx125", "yz125", "cr125", "rm125", "125sx"};
const char *const four_strokes[] = {"crf250(2018)", "fc250(2018)",  "kx250f(2018)",
                                    "rmz250(2018)", "yz250f(2018)", "250sxf(2018)"};

// Half of them quenta, a quarter each vilo and sabo; the bikes alternate.
RosterRow row(int i)
{
    static const char *const kinds[] = {"quenta", "vilo", "quenta", "sabo"};
    const char *model = i % 2 == 0 ? two_strokes[(i / 2) % 5] : four_strokes[(i / 2) % 6];
    return {std::to_string(20 + i), kinds[i % 4], model};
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

const char *pick_robot_model(int slot, int code)
{
    int n = next_taken % roster_size;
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
    return r.model; // the rows' models are string literals
}

// Bringing the robot riders into the game: the rider model's racing-line
// point, the release of the tables with the track, the lines kept and loaded
// at a reset, and saving learned lines at exit.
#include "core/app.h"
#include "race/race.h"
#include "robots/auto_pilot.h"
#include "robots/robot.h"
#include "sim/rider.h"
#include "track/track_load.h"

namespace
{
bool rider_line_point(const Bike *bike, int look_ahead, Vec3 *out)
{
    float p[3];
    if (!line_point_ahead(bike, look_ahead, p))
        return false;
    *out = vec3(p);
    return true;
}
} // namespace

// Lines are saved only when the player asked for learning on this run.
void remember_lines()
{
    if (app.flags.learn)
        save_lines();
}

// Called at every reset before the bikes are built: a new bike may take the
// memory of an old one, so no record may outlive its race.
void load_race_lines(int skill)
{
    forget_robot_riders();
    start_roster(static_cast<unsigned>(race.start_tick));
    load_lines(skill);
}

void init_robots()
{
    rider_race_seams.line_point = rider_line_point;
    auto before = seams.shutdown_subsystems;
    seams.shutdown_subsystems = [before] {
        remember_lines();
        if (before)
            before();
    };
}

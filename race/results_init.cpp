// Joins the results file and the points series to the race.
#include "race/race.h"
#include "race/results.h"
#include "race/series.h"

void init_results()
{
    read_series_files();
    race_seams.write_results = write_results_file;
    race_seams.report_series = commit_series_result;
    // Every reset ends the race before it: an event entered and left
    // unfinished is committed from the standings, and the banner goes.
    race_seams.commit_series = [] {
        series_state.banner.clear();
        commit_series_result();
    };
    // Quitting during an entered event commits it too.
    auto before = seams.shutdown_subsystems;
    seams.shutdown_subsystems = [before] {
        commit_series_result();
        if (before)
            before();
    };
}

// What outlasts a race: the results file written when a race ends with a
// winner, and the points series (race/series.h) that the end of every race
// feeds. init_results() joins both to the race at start-up.
#pragma once

#include <string>
#include <vector>

// The home root's file with the final results of the last race won.
inline constexpr const char *results_file_name = "@results.txt";

// Reads the series files and fills the race's results and series seams; the
// series result is also committed when the program shuts down.
void init_results();

// The results file's text for the current final results: every finished
// rider with his laps, total and best lap, then each one's gate times. Lines
// end in CR LF. `date` is the calendar time in seconds since 1970.
std::string results_file_text(long date);
// Writes it with the current time; nothing when the file cannot be opened.
void write_results_file();

// The results board of the display, once the first rider has finished:
// "Unofficial Results" from the standings until the race is over, then
// "Final Results" with the race time and the cutting penalties.
struct ResultsBoardRow {
    std::string position, number;
    std::string lap; // "%d" laps done
    std::string gap; // "L%d" laps behind the leader, else "%7.3f" seconds behind the rider ahead (the leader: ahead of
                     // the second)
    std::string best_time, best_lap;
};
struct ResultsBoard {
    bool shown;
    std::string title;
    std::vector<ResultsBoardRow> rows;
    std::string total_time;             // final results only
    std::vector<std::string> penalties; // one line per penalised rider
};
ResultsBoard results_board();

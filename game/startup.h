// The program's entry: start-up in its fixed order, the frame loop, shutdown.
#pragma once

int run_game(int argc, char **argv);

// The two halves around the loop, for tests that drive the loop themselves.
// start_game returns game_ready when the loop may run, else the exit status.
inline constexpr int game_ready = -1;
int start_game(int argc, char **argv);
void stop_game();

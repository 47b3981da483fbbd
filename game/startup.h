// The program's entry: start-up in its fixed order, the frame loop, shutdown.
#pragma once

int run_game(int argc, char **argv);

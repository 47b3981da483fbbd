// trialto-race: a headless race of robots, results on standard output.
#include <cstdio>

#include "tools/race/race_runner.h"

int main(int argc, char **argv)
{
    return race_main(argc, argv, stdout, stderr);
}

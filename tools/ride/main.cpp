// trialto-ride: bikes played by a control script, stepped headless as fast
// as the machine allows, CSV rows on standard output.
#include <cstdio>

#include "sim/step_ride.h"

int main(int argc, char **argv)
{
    return ride_main(argc, argv, stdout, stderr);
}

/*
 * Provides run_game, which ignores its arguments and returns 0 immediately.
 */
#include "core/startup.h"

int run_game(int argc, char **argv)
{
    return 0;
}

/*
 * Supplies the process number that keeps concurrent runs' track directories apart.
 */
#include "ground_fixture.h"

#include <unistd.h>

int TrackDir::getpid_for_tests()
{
    return (int)getpid();
}

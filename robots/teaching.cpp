/*
 * Decides by slot parity which robots teach; the other two answers build on that.
 */
#include "robots/teaching.h"

RobotTeaching robot_teaching;

bool teaches(int slot)
{
    return robot_teaching.on && slot % 2 == 0;
}

bool records_lines(int slot, int personality)
{
    return personality == 0 || teaches(slot);
}

float speed_push(int slot)
{
    return teaches(slot) ? robot_teaching.push : 1;
}

// Robots that teach: while learning racing lines without a human rider (the
// headless race runner's --learn), half of the robots (the even slots) have
// their rides recorded and offered as lines like a human's, and ride their
// points a little faster than the points say. What a teacher records is the
// line it rode, drawn a little tighter through its bends, at the line's
// speeds raised by the push wherever it kept up with them, so that the lines
// it leaves behind get quicker from race to race. Teachers without a push (the novices') record
// their own ride as it went, so novice lines stay as loose as novices ride.
// The other half ride the lines as robots do in the game, and their results
// judge the lines. Off in the game.
#pragma once

struct RobotTeaching {
    bool on = false;
    float push = 1; // a teacher rides the points' speeds times this
};
extern RobotTeaching robot_teaching;

bool teaches(int slot);
// Whether the rider in the slot, with this personality, has his rides
// recorded as lines: every human, and the teachers.
bool records_lines(int slot, int personality);
// The factor on the point speeds the rider in the slot rides.
float speed_push(int slot);

// The two ways of drawing the README's bike picture: a software rasteriser that
// needs no display, and the game's own GL model drawing under a window.
#pragma once

#include <vector>

#include "render/model.h"

struct BikeModel;

// The rider sitting on the bike at rest, hands on the grips and feet on the
// pegs, as bone poses in the bike's frame.
std::vector<BonePose> rider_pose(const BikeModel &b);

// Draws the first catalogue bike and its rider through a window opened by the
// platform layer and writes the frame to a PNG; returns the exit status.
int draw_gl_picture(const char *output, int width, int height);

// Joins the menus to the game at start-up, once the renderer, the track
// catalogue and the file index are up: the lists they choose from and the
// seams of their actions.
#pragma once

void install_menus();
// Refills the rider, helmet, bike and wheel graphics lists for the chosen
// bike, selecting the variants the setup names.
void fill_graphics_lists();

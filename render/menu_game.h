// Joins the menus to the game at start-up, once the renderer, the track
// catalogue and the file index are up: the lists they choose from and the
// seams of their actions.
#pragma once

void install_menus();

// Ruts in the race: the race tick feeds the wheels of the riders simulated
// here and applies the erosion queue; packets made here go into the demo being
// recorded and into the queue, and the demo being played feeds its packets to
// the queue.
#pragma once

// Fills the race's erosion seam, the erosion's packet seam and the demo
// player's erosion seam.
void init_erosion();
// The race tick's erosion step for the erode setting (1024 = strength 1).
void race_erosion(int erode);

// The editor view's drawing; needs the GL context.
#pragma once

// Once per frame in the editor view, on a window of width x height pixels.
void editor_draw(int width, int height);

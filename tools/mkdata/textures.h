// The generated pictures of the base data.
#pragma once

void add_textures();
// Fonts and the riding display's pictures.
void add_display_pictures();

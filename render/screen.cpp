/*
 * Sets the basic OpenGL state and wraps the viewport, clear and read-back calls.
 */
#include "render/screen.h"

#include <GL/gl.h>

void init_screen_state(bool flat_shading)
{
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear_colour[0], clear_colour[1], clear_colour[2], clear_colour[3]);
    glEnable(GL_CULL_FACE);
    // Rows carry no padding: a 3-pixel RGB row takes 9 bytes, not 12. read_screen_rgb relies on
    // this to fill width * height * 3 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (flat_shading)
        glShadeModel(GL_FLAT);
}

void set_viewport(int width, int height)
{
    glViewport(0, 0, width, height);
}

void clear_screen()
{
    glClearColor(clear_colour[0], clear_colour[1], clear_colour[2], clear_colour[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

bool read_screen_rgb(int width, int height, unsigned char *pixels)
{
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    return glGetError() == GL_NO_ERROR;
}

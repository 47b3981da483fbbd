// `.seq` animations from hostile bytes, loaded and stepped without a GL context.
#include <cstdint>
#include <cstdlib>

#include "core/messages.h"
#include "render/texture.h"
#include "render/texture_internal.h"

// Starts at 1 because 0 means no texture in GL; the count carries on from one input to the next.
static unsigned next_texture = 1;
static unsigned fake_create(const uint8_t *, int, int, int, int, unsigned long *bytes)
{
    *bytes = 0;
    return next_texture++;
}
static void fake_update(unsigned, const uint8_t *, int, int, int) {}
static void fake_destroy(unsigned) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Set before the load, so that the textures it makes come from the fakes.
    texture_backend = TextureBackend{fake_create, fake_update, fake_destroy};
    unsigned t = load_animation(data, size, "fuzz.seq", 0, 0);
    if (t) {
        start_animation(t, 0);
        for (int time : {0, 1, 7, 1000, 123456789})
            step_animations(time);
    }
    // Done after a refused load too, since the next input runs in the same process.
    delete_textures(true);
    delete_animations(true, 0);
    clear_messages();
    return 0;
}

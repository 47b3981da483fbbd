// Any bytes as up to four texture files "@t0".."@t3" (the input cut at its
// zero bytes), "@t0" loaded: LINK files lead to one another, to pictures or
// nowhere; the load ends, uploads at most one picture, and a texture it gives
// is one of the uploaded ones.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/datafile.h"
#include "fuzz/fuzz_files.h"
#include "render/texture.h"

namespace
{
int uploads;
unsigned last_texture;

unsigned fake_create(const uint8_t *, int w, int h, int ch, int, unsigned long *bytes)
{
    uploads++;
    *bytes = (unsigned long)w * h * ch;
    return ++last_texture;
}
void fake_update(unsigned, const uint8_t *, int, int, int) {}
void fake_destroy(unsigned) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_root();
    texture_backend = TextureBackend{fake_create, fake_update, fake_destroy};
    size_t start = 0;
    for (int i = 0; i < 4; i++) {
        size_t end = start;
        while (end < size && data[end] != 0)
            end++;
        std::string name = "t" + std::to_string(i);
        fuzz_file(name.c_str(), data + std::min(start, size), end > start ? end - start : 0);
        start = end + 1;
    }
    reset_data_roots();
    uploads = 0;
    unsigned before = last_texture;
    unsigned t = load_texture("@t0");
    if (uploads > 1 || (t && (t <= before || t > last_texture)))
        abort();
    delete_textures(true);
    return 0;
}

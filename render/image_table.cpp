// Images kept in memory for the software ground texturing: always RGBA with a
// mip chain, sized to powers of two, read once per name.
#include <cstring>
#include <memory>
#include <strings.h>

#include "core/messages.h"
#include "formats/image.h"
#include "formats/image_io.h"
#include "render/texture.h"
#include "render/texture_internal.h"

namespace
{

struct ImageEntry {
    std::unique_ptr<Image> image; // stable address for callers holding the pointer
    int generation;
    size_t bytes;
    std::string name;
};

std::vector<ImageEntry> image_table;

// The whole table is searched for an exact match first, so a name differing only in case is used,
// with a warning, just when no exact one exists.
const Image *find_image(const char *name)
{
    for (auto &e : image_table)
        if (e.name == name)
            return e.image.get();
    for (auto &e : image_table)
        if (!strcasecmp(e.name.c_str(), name)) {
            show_message("Warning: case mismatch on image '%.900s'", name);
            return e.image.get();
        }
    return nullptr;
}

} // namespace

// A side of 300 gives 256; zero or a negative side gives 1.
int power_of_two_floor(int side)
{
    int p = 1;
    while (p * 2 <= side)
        p *= 2;
    return p;
}

// The size is settled before the mip chain is built, so that the levels derive from the final top
// level.
void prepare_memory_image(Image *image, int reduction)
{
    int w = power_of_two_floor(image->width), h = power_of_two_floor(image->height);
    if (w != image->width || h != image->height)
        resample_image(image, w, h);
    if (!image->has_mips)
        build_mip_chain(image, image->info.find("[mip_max_alpha]") != std::string::npos);
    // Levels are dropped only while the top one has more than 16384 pixels, so a 128 by 128 image
    // keeps its detail whatever the reduction.
    for (; reduction > 0 && (long)image->width * image->height >= 16385; reduction--)
        drop_top_level(image);
}

// Returns null for an empty name or an image that can't be used. Failures are not stored, so a
// later call tries the file again. The table keeps ownership of the image returned.
const Image *load_image(const char *name)
{
    if (!name || !name[0])
        return nullptr;
    // The mark is stripped before the lookup, so "!name" and "name" share one entry, and the first
    // load decides its detail.
    bool keep_detail = name[0] == '!';
    if (keep_detail)
        name++;
    if (const Image *found = find_image(name))
        return found;
    auto image = std::make_unique<Image>();
    std::vector<uint8_t> bytes;
    if (!read_data_file(name, &bytes)) {
        if (texture_verbose())
            show_message("Can't open image \"%.900s\"", name);
        return nullptr;
    }
    if (!read_any_image_memory(bytes.data(), bytes.size(), image.get()) || image->channels < 3) {
        show_message("Can't read image \"%.900s\": %s", name, image->channels ? "not a colour image" : image_error());
        return nullptr;
    }
    // The info text must be complete before prepare_memory_image, which looks in it for
    // [mip_max_alpha]. The size test keeps the signature check inside the data.
    if (bytes.size() >= 8 && png_signature(bytes.data()))
        append_info_file(name, &image->info);
    prepare_memory_image(image.get(), keep_detail ? 0 : texture_reduction_count());
    widen_to_rgba(image.get());
    if (image_table.capacity() == 0)
        image_table.reserve(16);
    size_t bytes_used = image->pixels.size();
    image_table.push_back(ImageEntry{std::move(image), texture_state.generation, bytes_used, name});
    return image_table.back().image.get();
}

// Unless all is set, entries of generation 0 and of the given generation survive. Pointers that
// load_image returned for the others are invalid afterwards; those of kept entries still hold, as
// only the owning pointer moves.
void delete_images(bool all, int generation)
{
    std::vector<ImageEntry> kept;
    for (auto &e : image_table) {
        if (!all && (e.generation == 0 || e.generation == generation)) {
            kept.push_back(std::move(e));
            continue;
        }
        if (texture_verbose())
            show_message("deleting image %.900s", e.name.c_str());
    }
    image_table = std::move(kept);
    if (all)
        image_table = std::vector<ImageEntry>{};
}

// The texture table: every texture file is read once and shared by name until
// the delete pass of its generation.
#include "render/texture.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/app.h"
#include "core/messages.h"
#include "core/settings.h"
#include "formats/image_cursor.h"
#include "formats/image_io.h"
#include "render/texture_internal.h"

// Turns a texture name into a GL texture and keeps count of what is loaded. A request passes
// through the remembered links and the table of loaded names before the file is read, and the
// file's first word then picks the decoder. A still image is prepared, uploaded and entered in the
// table, while a LINK file sends its target back through the same path one level deeper. `tables`
// and `texture_state` are shared by all of this: entries carry the generation and byte count that
// delete_textures later uses to choose what to free and to correct the memory total.
TextureState texture_state;

namespace
{

struct TextureEntry {
    unsigned texture;
    int generation;
    // What the upload added to memory_used, so that the delete pass can take the same amount off.
    unsigned long bytes;
    std::string info;
    std::string name;
};

struct LinkEntry {
    std::string name;
    std::string target;
};

struct TextureTables {
    std::vector<TextureEntry> textures;
    std::vector<LinkEntry> links;
};
TextureTables tables;

// A chain of LINK files longer than this is taken to be a loop.
constexpr int longest_link_chain = 16;

// The pointer leads into the table's vector, so it holds only until an entry is added or a delete
// pass runs.
const TextureEntry *find_entry(unsigned texture)
{
    if (!texture)
        return nullptr;
    for (auto &e : tables.textures)
        if (e.texture == texture)
            return &e;
    return nullptr;
}

std::string resolve_link(const char *name)
{
    std::string wanted = name;
    // Each round follows one link and restarts the search, since links may have been recorded in
    // any order. The bound ends the walk when recorded links form a ring.
    for (int i = 0; i < longest_link_chain; i++) {
        bool found = false;
        for (auto &l : tables.links)
            if (l.name == wanted) {
                wanted = l.target;
                found = true;
                break;
            }
        if (!found)
            break;
    }
    return wanted;
}

bool find_loaded(const std::string &name, unsigned *texture)
{
    for (auto &e : tables.textures)
        if (e.name == name) {
            *texture = e.texture;
            return true;
        }
    // The second pass runs only after no exact match was found, so two names that differ just in
    // case stay apart once both are loaded.
    for (auto &e : tables.textures)
        if (!strcasecmp(e.name.c_str(), name.c_str())) {
            show_message("Warning: case mismatch on '%.900s'", name.c_str());
            *texture = e.texture;
            return true;
        }
    return false;
}

bool is_power_of_two(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// Largest power of two strictly below the side (1 below 3).
int smaller_power_of_two(int side)
{
    if (side < 3)
        return 1;
    // 100 gives 64, and 64 itself gives 32, because p stops while its double is still below the
    // side.
    int p = 1;
    while (p * 2 < side)
        p *= 2;
    return p;
}

// Stamps the entry with the current generation, which decides how long the texture lives.
void add_texture(unsigned texture, unsigned long bytes, const std::string &info, const std::string &name)
{
    if (tables.textures.capacity() == 0)
        tables.textures.reserve(16);
    tables.textures.push_back(TextureEntry{texture, texture_state.generation, bytes, info, name});
}

unsigned upload_prepared(const Image &image, int flags, unsigned long *bytes)
{
    unsigned long before = texture_state.memory_used;
    unsigned texture = upload_image(image.pixels.data(), image.width, image.height, image.channels, flags);
    *bytes = texture_state.memory_used - before;
    return texture;
}

unsigned load_by_content(const std::vector<uint8_t> &bytes, const std::string &name, int reduction, int flags,
                         int depth, bool keep_detail);

unsigned load_texture_chain(const char *requested, int flags, int depth)
{
    // The mark is stripped before any lookup, so \"!a.png\" and \"a.png\" share one entry, and the
    // first load settles its detail.
    bool keep_detail = requested[0] == '!';
    int reduction = keep_detail ? 0 : texture_reduction_count();
    std::string name = resolve_link(requested + (keep_detail ? 1 : 0));
    unsigned texture;
    // A hit returns the texture as it was first uploaded; the flags of this request play no part.
    if (find_loaded(name, &texture))
        return texture;
    std::vector<uint8_t> bytes;
    if (!read_data_file(name.c_str(), &bytes)) {
        if (texture_verbose())
            show_message("Can't open texture \"%.900s\"", name.c_str());
        // A failure is not remembered, so the next request for this name tries the file again.
        return 0;
    }
    // Wrap flags found in a LINK file's own name travel on with the request and are added to those
    // of its target.
    return load_by_content(bytes, name, reduction, flags | wrap_flags_from_name(name.c_str()), depth, keep_detail);
}

unsigned follow_link(const std::vector<uint8_t> &bytes, size_t after_word, const std::string &name, int flags,
                     int depth, bool keep_detail)
{
    ByteCursor c{bytes.data(), bytes.size(), after_word};
    cursor_skip_space(c);
    char target[1024];
    if (!cursor_line(c, target, sizeof target) || !target[0]) {
        show_message("Can't read texture \"%.900s\": %s", name.c_str(), "empty LINK");
        return 0;
    }
    // The first file has depth 0, so sixteen links in a row are followed and a seventeenth is
    // refused.
    if (depth >= longest_link_chain) {
        show_message("Can't read texture \"%.900s\": %s", name.c_str(), "LINK loop");
        return 0;
    }
    // Recorded before the target loads, so later requests for this name go straight to the target
    // without reading the LINK file.
    tables.links.push_back(LinkEntry{name, target});
    // The mark was stripped on the way in and has to be put back, or the target would lose its
    // full detail.
    std::string next = (keep_detail ? "!" : "") + std::string(target);
    return load_texture_chain(next.c_str(), flags, depth + 1);
}

unsigned load_by_content(const std::vector<uint8_t> &bytes, const std::string &name, int reduction, int flags,
                         int depth, bool keep_detail)
{
    ByteCursor c{bytes.data(), bytes.size(), 0};
    char word[16];
    cursor_word(c, word, sizeof word);
    if (!strcmp(word, "LINK"))
        return follow_link(bytes, c.pos, name, flags, depth, keep_detail);
    // load_animation does not report its size, so it is taken as the growth of memory_used across
    // the call.
    unsigned long before = texture_state.memory_used;
    if (!strcmp(word, "ANIM1")) {
        unsigned texture = load_animation(bytes.data(), bytes.size(), name.c_str(), reduction, flags);
        if (texture)
            add_texture(texture, texture_state.memory_used - before, "", name);
        return texture;
    }
    Image image;
    bool ok;
    if (!strcmp(word, "J6") || !strcmp(word, "J7"))
        ok = read_j7_memory(bytes.data(), bytes.size(), &image);
    else if (!strcmp(word, "P3") || !strcmp(word, "P6"))
        ok = read_ppm_memory(bytes.data(), bytes.size(), &image);
    else {
        // Content with no known first word is tried as PNG, the one format here that has an info
        // text and obeys the compression setting.
        ok = read_png_memory(bytes.data(), bytes.size(), &image);
        if (ok) {
            append_info_file(name.c_str(), &image.info);
            if (image.info.find("[compress]") != std::string::npos)
                flags |= texture_may_compress;
            // Setting 0 forces compression off and 2 forces it on; with another value the file's
            // tag and the caller's flags decide.
            if (settings.texture_compress.index == 0)
                flags &= ~texture_may_compress;
            else if (settings.texture_compress.index == 2)
                flags |= texture_may_compress;
        }
    }
    if (!ok) {
        show_message("Can't read texture \"%.900s\": %s", name.c_str(), image_error());
        return 0;
    }
    // Kept because preparation changes the image's size, while the warning below is about the size
    // in the file.
    int file_width = image.width, file_height = image.height;
    prepare_texture_image(&image, reduction, name.c_str());
    unsigned long bytes_added;
    unsigned texture = upload_prepared(image, flags, &bytes_added);
    if (!is_power_of_two(file_width) || !is_power_of_two(file_height))
        show_message("Warning: Non power of 2 texture '%.950s'", name.c_str());
    if (texture)
        add_texture(texture, bytes_added, image.info, name);
    return texture;
}

void content_reduction(Image *image, const char *name)
{
    int w = image->width, h = image->height;
    // Runs until both sides are at most 16 or the next level no longer stands in for the top one;
    // a 64x64 image can thus shrink to 16x16 at most.
    while ((image->width > 16 || image->height > 16) && next_level_reproduces(*image))
        drop_top_level(image);
    if (image->width != w || image->height != h)
        show_message("%.64s reduced to %dx%d (originally %dx%d)", name, image->width, image->height, w, h);
}

} // namespace

int texture_reduction_count()
{
    double count = 10 - settings.model_texture_detail.value;
    // A detail of 7 gives 3 and a detail of 10 or more gives 0. Clamping comes first, which keeps
    // the rounded result within 0 to 10.
    return (int)std::lround(count < 0 ? 0 : count > 10 ? 10 : count);
}

bool texture_verbose()
{
    return app.flags.debug != 0;
}

int wrap_flags_from_name(const char *name)
{
    // The dot in the patterns ties the mark to the end of the stem: \"road-repeat.png\" repeats
    // both ways, \"road-repeat2.png\" neither.
    int flags = 0;
    if (strstr(name, "-hrepeat."))
        flags |= texture_hrepeat;
    if (strstr(name, "-vrepeat."))
        flags |= texture_vrepeat;
    if (strstr(name, "-repeat."))
        flags |= texture_hrepeat | texture_vrepeat;
    return flags;
}

void prepare_texture_image(Image *image, int reduction, const char *name)
{
    // Custom levels are applied before anything else touches the pixels. If that fails, the image
    // goes on and gets an ordinary chain below.
    if (image->info.find("[mip_custom]") != std::string::npos && !image->has_mips) {
        if (!apply_custom_mips(image))
            show_message("Warning: Invalid height for custom MIP map in '%.950s'", name);
    }
    if (!is_power_of_two(image->width) || !is_power_of_two(image->height))
        resample_image(image, smaller_power_of_two(image->width), smaller_power_of_two(image->height));
    if (!image->has_mips)
        build_mip_chain(image, image->info.find("[mip_max_alpha]") != std::string::npos);
    // Both sides must exceed 128, so 512x512 with a reduction of 3 stops at 128x128 after two
    // steps, and 1024x256 stops at 512x128 after one.
    for (; reduction > 0 && image->width > 128 && image->height > 128; reduction--)
        drop_top_level(image);
    content_reduction(image, name);
}

unsigned load_texture(const char *name, int flags)
{
    if (!name || !name[0])
        return 0;
    return load_texture_chain(name, flags, 0);
}

unsigned upload_image(const uint8_t *pixels, int width, int height, int channels, int flags)
{
    unsigned long bytes = 0;
    // The backend is called through its table, so the counting here works the same with a test
    // backend. A failed upload changes neither counter.
    unsigned texture = texture_backend.create(pixels, width, height, channels, flags, &bytes);
    if (texture) {
        texture_state.memory_used += bytes;
        texture_state.uploads++;
    }
    return texture;
}

const char *texture_name(unsigned texture)
{
    const TextureEntry *e = find_entry(texture);
    // The text belongs to the table entry; copy it if it must outlast the next load or delete
    // pass.
    return e ? e->name.c_str() : nullptr;
}

const char *texture_info(unsigned texture)
{
    const TextureEntry *e = find_entry(texture);
    return e ? e->info.c_str() : "";
}

bool texture_has_tag(unsigned texture, const char *tag)
{
    return strstr(texture_info(texture), tag) != nullptr;
}

void delete_textures(bool all)
{
    delete_animations(all, texture_state.generation);
    delete_images(all, texture_state.generation);
    std::vector<TextureEntry> kept;
    for (auto &e : tables.textures) {
        // The caller advances the generation before this pass: textures loaded at 3 are freed once
        // it runs at 4, while start-up ones stay.
        if (!all && (e.generation == 0 || e.generation == texture_state.generation)) {
            kept.push_back(std::move(e));
            continue;
        }
        if (texture_verbose())
            show_message("deleting tid %d (%.900s)", (int)e.texture, e.name.c_str());
        texture_backend.destroy(e.texture);
        // The total is unsigned, so the subtraction is capped to stop it wrapping round below
        // zero.
        texture_state.memory_used -= std::min(texture_state.memory_used, e.bytes);
    }
    tables.textures = std::move(kept);
    if (all) {
        // This also drops the recorded links. A partial pass keeps them, and a link whose target
        // was freed simply leads to a fresh load of that target.
        tables = TextureTables{};
        texture_state.memory_used = 0;
    }
}

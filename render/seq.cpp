// Animated textures: a `.seq` file holds F frames and a sequence of S frame
// numbers shown one after another, ticks_per_step race ticks each.
#include <cstring>

#include "core/messages.h"
#include "formats/image_cursor.h"
#include "formats/j7.h"
#include "render/texture.h"
#include "render/texture_internal.h"

namespace
{

// Loads a texture whose picture changes over race time, and keeps all its frames in memory.
// load_animation parses the data, uploads the first frame of the sequence as one GL texture and
// adds a record to the shared animations list. start_animation and stop_animation find records in
// it by texture number, and step_animations works out which frame is due and overwrites the same
// texture when that frame differs from the one shown. delete_animations drops records with their
// frames and makes no GL call itself.
struct Animation {
    unsigned texture;
    int shown;
    int ticks_per_step;
    bool loop;
    int start;
    bool stopped;
    int generation;
    std::vector<Image> frames;
    std::vector<int> sequence;
};

std::vector<Animation> animations;

// Hostile counts must not make us reserve without bound.
constexpr long long most_frames = 4096;
constexpr long long longest_sequence = 1 << 20;

// The leading word chooses the form: J7 is followed by the picture itself, PNG by the name of a
// file to read. Any other word fails the whole animation.
bool read_frame(ByteCursor &c, int index, Image *frame)
{
    char word[16];
    if (!cursor_word(c, word, sizeof word)) {
        show_message("EOF while reading .seq");
        return false;
    }
    if (!strcmp(word, "J7")) {
        if (decode_j7_body(c, 4, frame))
            return true;
        show_message("Error reading .seq frame %d", index);
        return false;
    }
    if (strcmp(word, "PNG") != 0) {
        show_message("Error reading .seq frame %d", index);
        return false;
    }
    char file[1024];
    cursor_skip_space(c);
    if (!cursor_line(c, file, sizeof file) || !read_png_file(file, frame)) {
        show_message("Can't read %.900s", file);
        return false;
    }
    return true;
}

// Like images kept in memory, and then small enough to re-upload every step.
void prepare_frame(Image *frame, int reduction)
{
    prepare_memory_image(frame, reduction);
    while ((long)frame->width * frame->height > 65536 && (long)frame->width * frame->height / 4 >= 16384)
        drop_top_level(frame);
}

// Expects the word ANIM1, then the sequence length, frame count, ticks per step and loop flag,
// then the sequence numbers, then the frames. On failure the record may be half filled, so the
// caller must discard it.
bool read_animation(ByteCursor &c, int reduction, Animation *a)
{
    char word[16];
    long long s, f, step, loop;
    if (!cursor_word(c, word, sizeof word) || strcmp(word, "ANIM1") != 0 || !cursor_int(c, &s) || !cursor_int(c, &f) ||
        !cursor_int(c, &step) || !cursor_int(c, &loop)) {
        show_message("EOF while reading .seq");
        return false;
    }
    // Both counts are at least 1 from here on, so sequence[0] and frames[0] exist and the modulo
    // by the sequence length is valid.
    if (s < 1 || f < 1 || s > longest_sequence || f > most_frames) {
        show_message("Bad frame counts in .seq");
        return false;
    }
    a->ticks_per_step = step < 1 ? 1 : step > 1000000 ? 1000000 : (int)step; // zero would divide by zero
    a->loop = loop != 0;
    for (long long i = 0; i < s; i++) {
        long long n;
        if (!cursor_int(c, &n)) {
            show_message("EOF while reading .seq");
            return false;
        }
        // step_animations uses these numbers as frame indices without checking them again.
        if (n < 0 || n >= f) {
            show_message("Error reading .seq frame %d", (int)n);
            return false;
        }
        a->sequence.push_back((int)n);
    }
    a->frames.resize(f);
    for (int i = 0; i < f; i++) {
        Image &frame = a->frames[i];
        if (!read_frame(c, i, &frame))
            return false;
        // Frame 0 is compared with itself and passes; the later ones must match it because they
        // all replace the contents of one texture.
        const Image &first = a->frames[0];
        if (frame.width != first.width || frame.height != first.height) {
            show_message("Width/height mismatch reading .seq");
            return false;
        }
        if (frame.channels != first.channels) {
            show_message("Depth mismatch reading .seq");
            return false;
        }
    }
    for (auto &frame : a->frames)
        prepare_frame(&frame, reduction);
    return true;
}

} // namespace

unsigned load_animation(const uint8_t *data, size_t size, const char *name, int reduction, int flags)
{
    ByteCursor c{data, size, 0};
    // The zeroed record has start 0 and is not stopped, so an animation runs from race time 0 even
    // if start_animation is never called.
    Animation a{};
    if (!read_animation(c, reduction, &a)) {
        show_message("Can't read texture \"%.900s\"", name);
        return 0;
    }
    a.shown = a.sequence[0];
    const Image &frame = a.frames[a.shown];
    a.texture = upload_image(frame.pixels.data(), frame.width, frame.height, frame.channels, flags);
    if (!a.texture)
        return 0;
    a.generation = texture_state.generation;
    if (animations.capacity() == 0)
        animations.reserve(16);
    // The record has been moved from after this, so the texture number is read back from the list.
    animations.push_back(std::move(a));
    return animations.back().texture;
}

void start_animation(unsigned texture, int time)
{
    for (auto &a : animations)
        if (a.texture == texture) {
            a.start = time;
            a.stopped = false;
        }
}

void stop_animation(unsigned texture)
{
    for (auto &a : animations)
        if (a.texture == texture)
            a.stopped = true;
}

void step_animations(int time)
{
    for (auto &a : animations) {
        if (a.stopped)
            continue;
        // With start 100, 4 ticks per step and time 130, k is 30 / 4 = 7. In a sequence of 5 a
        // looping animation shows entry 7 % 5 = 2, and any other holds the last entry, 4. Times
        // before the start count as step 0.
        long long k = (time > a.start ? (long long)time - a.start : 0) / a.ticks_per_step;
        int length = (int)a.sequence.size();
        k = a.loop ? k % length : std::min<long long>(k, length - 1);
        int wanted = a.sequence[k];
        // Neighbouring steps may name the same frame, which then costs no upload.
        if (wanted == a.shown)
            continue;
        const Image &frame = a.frames[wanted];
        texture_backend.update(a.texture, frame.pixels.data(), frame.width, frame.height, frame.channels);
        a.shown = wanted;
    }
}

void delete_animations(bool all, int generation)
{
    std::vector<Animation> kept;
    for (size_t i = 0; i < animations.size(); i++) {
        Animation &a = animations[i];
        // Unless everything goes, records of generation 0 and of the given generation stay, in
        // their old order.
        if (!all && (a.generation == 0 || a.generation == generation)) {
            kept.push_back(std::move(a));
            continue;
        }
        if (texture_verbose())
            show_message("deleting anim %d for tid %d", (int)i, (int)a.texture);
    }
    animations = std::move(kept);
}

/*
 * Holds the track's billboards in one growing array, fills it from a text stream and writes the
 * file's part of it back in the same form. Reading hands the fields of an entry to add_billboard,
 * which splits off a colour, sets the picture on the ground and appends it. Heights are worked out
 * at that moment, so the ground has to be in place before. Entries added ahead of the file lie
 * below file_start, and writing starts there.
 */
#include "track/billboard.h"

#include <cctype>
#include <cstring>

#include "core/alloc.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "track/scenery.h"

BillboardList billboards;

// Capacity goes 64, 128, 256 and so on. A failed growth leaves the old array and its capacity as
// they were. Growth may move the array, so keep indices rather than pointers to items across an
// add.
static bool grow_billboards()
{
    if (billboards.count < billboards.capacity)
        return true;
    int capacity = billboards.capacity ? billboards.capacity * 2 : 64;
    void *p = reallocate(billboards.items, sizeof(Billboard) * capacity);
    if (!p)
        return false;
    billboards.items = static_cast<Billboard *>(p);
    billboards.capacity = capacity;
    return true;
}

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Exactly six digits between the two "#": anything else is part of the name.
bool split_colour_prefix(const char *texture, uint8_t rgb[3], const char **name)
{
    if (!texture || texture[0] != '#')
        return false;
    // The terminator is no hex digit, so a short string ends the loop before anything past its end
    // is read.
    int digits[6];
    for (int i = 0; i < 6; i++)
        if ((digits[i] = hex_digit(texture[1 + i])) < 0)
            return false;
    if (texture[7] != '#')
        return false;
    // Two digits make a byte, high one first: "#ff8000#flag" gives 255, 128, 0 and the name
    // "flag".
    for (int c = 0; c < 3; c++)
        rgb[c] = static_cast<uint8_t>(digits[2 * c] * 16 + digits[2 * c + 1]);
    *name = texture + 8;
    return true;
}

int add_billboard(float x, float y, float z, float height, float width, const char *texture)
{
    if (!grow_billboards())
        return -1;
    Billboard b{};
    b.color[0] = b.color[1] = b.color[2] = b.color[3] = 255;
    const char *name = texture;
    // The result can be ignored: without a prefix the colour stays white and name still points at
    // the whole texture string. Alpha is 255 either way.
    split_colour_prefix(texture, b.color, &name);
    b.texture_name = name && *name ? intern(name) : nullptr;
    b.position[0] = x;
    b.position[1] = ground_height(x, z) + y;
    b.position[2] = z;
    // The offset is kept beside the absolute height because the file stores heights above the
    // ground.
    b.ground_offset = y;
    b.height = height;
    b.width = width;
    billboards.items[billboards.count] = b;
    return billboards.count++;
}

void read_billboards(const char *path)
{
    // Set before the open, so that after a missing file there is nothing from this point on to
    // write.
    billboards.file_start = billboards.count;
    DataStream *in = open_data(path, "rb");
    if (!in)
        return;
    read_billboard_stream(in);
    close_data(in);
}

void read_billboard_stream(DataStream *in)
{
    billboards.file_start = billboards.count;
    show_status_logged("Loading billboards");
    float x, y, z, h, w;
    char texture[1024];
    // The first entry that does not yield all six fields ends the reading. The 1023 leaves room
    // for the terminator.
    while (scan(in, "[ %f %f %f ] %f %f %1023s ", &x, &y, &z, &h, &w, texture) == 6) {
        add_billboard(x, y, z, h, w, texture);
        scenery_progress("Loading billboards");
    }
    show_done("Loading billboards");
}

bool write_billboards(const char *path)
{
    DataStream *out = begin_whole_file(path);
    if (!out) {
        show_message("Can't open 'billboards'\n");
        return false;
    }
    for (int i = billboards.file_start; i < billboards.count; i++) {
        const Billboard &b = billboards.items[i];
        if (!b.texture_name)
            continue;
        put_format(out, "[%f %f %f] %f %f ", b.position[0], b.ground_offset, b.position[2], b.height, b.width);
        // White is what a name without a prefix gets, so "#ffffff#tree" is written back as "tree".
        if (b.color[0] == 255 && b.color[1] == 255 && b.color[2] == 255)
            put_format(out, "%s\n", b.texture_name);
        else
            put_format(out, "#%02x%02x%02x#%s\n", b.color[0], b.color[1], b.color[2], b.texture_name);
    }
    return finish_whole_file(out);
}

void free_billboards()
{
    release(billboards.items);
    billboards = {};
}

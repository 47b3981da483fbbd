// Font pictures read by their marker cells, and text measured and laid out
// in line-height units. No GL here: the quads go to render/text.cpp.
#include "render/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

Font fonts[font_count];

namespace
{

struct Span {
    int begin, end; // texels begin..end-1
};

bool is_marker(const Image &image, int x, int y, const uint8_t *marker)
{
    const uint8_t *p = &image.pixels[((size_t)y * image.width + x) * image.channels];
    return memcmp(p, marker, image.channels) == 0;
}

// Marker texels along the first row (columns) or the first column (bands)
// end one span each; texels after the last marker belong to no span.
std::vector<Span> marked_spans(const Image &image, bool along_row, const uint8_t *marker)
{
    std::vector<Span> spans;
    int length = along_row ? image.width : image.height;
    int start = 1;
    for (int i = 1; i < length; i++) {
        if (!is_marker(image, along_row ? i : 0, along_row ? 0 : i, marker))
            continue;
        spans.push_back({start, i});
        start = i + 1;
    }
    return spans;
}

void copy_texel(Image *image, int x, int y, int from_x, int from_y)
{
    int c = image->channels;
    uint8_t *to = &image->pixels[((size_t)y * image->width + x) * c];
    if (from_x >= image->width || from_y >= image->height) {
        memset(to, 0, c); // a picture one texel wide or high: nothing beside it to copy
        return;
    }
    memcpy(to, &image->pixels[((size_t)from_y * image->width + from_x) * c], c);
}

// Filtering reads texels next to a glyph's box, so the markers must not keep
// their loud colour in the texture.
void paint_over_markers(Image *image, const uint8_t *marker)
{
    for (int x = 1; x < image->width; x++)
        if (is_marker(*image, x, 0, marker))
            copy_texel(image, x, 0, x, 1);
    for (int y = 1; y < image->height; y++)
        if (is_marker(*image, 0, y, marker))
            copy_texel(image, 0, y, 1, y);
    copy_texel(image, 0, 0, 1, 1);
}

int escape_number_limit = 100000; // longer digit runs are nonsense; keep the sum from overflowing

void apply_escape_code(int code, EscapeState *state, int flags)
{
    int palette_base = flags & text_background ? 40 : 30;
    if (code == 0) {
        state->palette = -1;
        state->bold = false;
    } else if (code == 1) {
        state->bold = true;
    } else if (code == 22) {
        state->bold = false;
    } else if (code >= palette_base && code <= palette_base + 7) {
        state->palette = code - palette_base;
    }
}

} // namespace

std::string printable_glyphs()
{
    std::string s;
    for (int c = '!'; c <= '~'; c++)
        s += (char)c;
    return s;
}

bool parse_font_image(Image *image, const char *glyphs, Font *font)
{
    unsigned texture = font->texture;
    *font = Font{};
    font->texture = texture;
    if (image->bits != 8 || (image->channels != 3 && image->channels != 4) || image->width < 2 || image->height < 2 ||
        image->pixels.size() < (size_t)image->width * image->height * image->channels)
        return false;
    uint8_t marker[4];
    memcpy(marker, image->pixels.data(), image->channels);
    std::vector<Span> columns = marked_spans(*image, true, marker);
    std::vector<Span> bands = marked_spans(*image, false, marker);
    size_t wanted = strlen(glyphs), next = 0;
    float w = (float)image->width, h = (float)image->height;
    for (const Span &band : bands) {
        if (band.end <= band.begin)
            continue; // two markers in a row: no texels to hold glyphs
        for (const Span &cell : columns) {
            if (next == wanted)
                break;
            Glyph &g = font->glyphs[(unsigned char)glyphs[next++]];
            g.box[0] = cell.begin / w;
            g.box[1] = band.begin / h;
            g.box[2] = cell.end / w;
            g.box[3] = band.end / h;
            g.advance = (float)(cell.end - cell.begin) / (float)(band.end - band.begin);
            g.present = true;
        }
    }
    if (next < wanted || wanted == 0) {
        *font = Font{};
        font->texture = texture;
        return false;
    }
    paint_over_markers(image, marker);
    return true;
}

TextColour palette_colour(int index)
{
    float level = index >= 8 ? 1.0f : 0.75f;
    return {index & 1 ? level : 0, index & 2 ? level : 0, index & 4 ? level : 0, 1};
}

EscapeState start_escapes(TextColour caller)
{
    return EscapeState{caller, -1, false};
}

TextColour escape_colour(const EscapeState &s)
{
    if (s.palette >= 0) {
        TextColour c = palette_colour(s.palette + (s.bold ? 8 : 0));
        c.a = s.caller.a;
        return c;
    }
    if (!s.bold)
        return s.caller;
    auto up = [](float v) { return std::min(1.0f, v + 0.25f); };
    return {up(s.caller.r), up(s.caller.g), up(s.caller.b), s.caller.a};
}

const char *apply_escape(const char *text, EscapeState *state, int flags)
{
    const char *p = text + 1;
    if (*p == '[')
        p++;
    int codes[16], count = 0, value = 0;
    bool digits = false;
    for (; (*p >= '0' && *p <= '9') || *p == ';'; p++) {
        if (*p == ';') {
            if (count < 16)
                codes[count++] = value;
            value = 0;
            digits = false;
            continue;
        }
        value = std::min(value * 10 + (*p - '0'), escape_number_limit);
        digits = true;
    }
    if (digits && count < 16)
        codes[count++] = value;
    if (*p < '@' || *p > '~')
        return p; // not ended properly: what follows is ordinary text
    if (*p == 'm' && !(flags & text_ignore_colour)) {
        if (count == 0)
            apply_escape_code(0, state, flags);
        for (int i = 0; i < count; i++)
            apply_escape_code(codes[i], state, flags);
    }
    return p + 1;
}

float glyph_advance(const Font &font, unsigned char code)
{
    const Glyph &g = font.glyphs[code];
    return g.present ? g.advance : missing_glyph_advance;
}

float space_advance(const Font &font)
{
    // The text fonts hold only the printable glyphs from "!"; a word gap of
    // a whole missing-glyph advance reads as two spaces, so such a font
    // spaces words by half an "n", the usual width of a space.
    if (font.glyphs[' '].present || !font.glyphs['n'].present)
        return glyph_advance(font, ' ');
    return font.glyphs['n'].advance / 2;
}

namespace
{

// The one walk through text that measuring and layout share.
template <typename Visit> void walk_text(const Font &font, TextColour colour, const char *text, int flags, Visit visit)
{
    EscapeState state = start_escapes(colour);
    float space = space_advance(font);
    float tab = space > 0 ? 8 * space : 1;
    float x = 0, y = 0;
    for (const char *p = text; p && *p;) {
        unsigned char c = (unsigned char)*p;
        if (c == 27 && !(flags & text_no_escapes)) {
            p = apply_escape(p, &state, flags);
            continue;
        }
        p++;
        if (c == '\t')
            x = (std::floor(x / tab + 1e-4f) + 1) * tab;
        else if (c == '\r')
            x = 0;
        else if (c == '\n')
            x = 0, y -= 1, visit(-1, 0.0f, y, state);
        else {
            visit(c, x, y, state);
            x += c == ' ' ? space : glyph_advance(font, c);
        }
        visit(-2, x, y, state);
    }
}

} // namespace

float text_width(const Font &font, const char *text, int flags)
{
    float width = 0;
    walk_text(font, {1, 1, 1, 1}, text, flags, [&](int code, float x, float, const EscapeState &) {
        if (code == -1)
            width = 0; // a new line
        else if (code == -2)
            width = std::max(width, x);
    });
    return width;
}

void layout_text(const Font &font, TextColour colour, const char *text, int flags, std::vector<TextQuad> *quads,
                 float clip_right)
{
    walk_text(font, colour, text, flags, [&](int code, float x, float y, const EscapeState &state) {
        if (code < 0 || !font.glyphs[code].present || x >= clip_right)
            return;
        const Glyph &g = font.glyphs[code];
        float right = x + g.advance, s1 = g.box[2];
        if (right > clip_right && g.advance > 0) {
            s1 = g.box[0] + (g.box[2] - g.box[0]) * (clip_right - x) / g.advance;
            right = clip_right;
        }
        quads->push_back({x, y, right, y - 1, g.box[0], g.box[1], s1, g.box[3], escape_colour(state)});
    });
}

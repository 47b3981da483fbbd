// The pictures of the base data: bikes by family (with "-alt1" schemes and the
// number-plate colour tags), wheels, riding gear, helmets, ground surfaces with
// their corner pictures, sky, roost, and the track objects.
#include "tools/mkdata/textures.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "sim/bike_catalogue.h"
#include "tools/mkdata/output.h"
#include "tools/mkdata/picture.h"
#include "tools/mkdata/sky.h"
#include "tools/mkdata/track_ground.h"

namespace
{

constexpr Rgba white = {245, 245, 245}, black = {22, 22, 24};

// The colours of one bike picture. Plastic, accent and plate are painted; digits are not drawn at
// all and leave only through the tag text that plate_tags writes.
struct Scheme {
    Rgba plastic, accent, plate, digits;
};

// The make is read from the family name ("crf450v2013", "rs50kxv2010", ...).
Rgba make_colour(const std::string &family)
{
    // Dropping the four characters of "rs50" lets the small bikes share the make tests below:
    // "rs50kxv2010" becomes "kxv2010" and comes out green.
    std::string f = family.rfind("rs50", 0) == 0 ? family.substr(4) : family;
    if (f.rfind("cr", 0) == 0)
        return {200, 24, 30};
    if (f.rfind("kx", 0) == 0)
        return {60, 170, 40};
    if (f.rfind("rm", 0) == 0)
        return {235, 200, 20};
    if (f.rfind("yz", 0) == 0)
        return {30, 60, 190};
    if (f.rfind("fc", 0) == 0)
        return {235, 235, 235};
    // Any name that matches no prefix above ends up orange, so a new make needs its own test
    // before this line.
    return {240, 110, 10};
}

// Picks plate and digit colours that contrast with the make's colour. The normal scheme puts that
// colour on the plastics; the alternative makes the plastics black and moves the colour to the
// stripe and the plate.
Scheme scheme(const std::string &family, bool alt)
{
    Rgba c = make_colour(family);
    // The sum catches near-white and the second test catches yellow: 235, 235, 235 adds up to 705,
    // while 235, 200, 20 is only 455 but has red over 200 and green over 180. Orange 240, 110, 10
    // fails both and counts as dark.
    bool light = c.r + c.g + c.b > 600 || (c.r > 200 && c.g > 180);
    if (!alt)
        return {c, light ? Rgba{30, 60, 190} : white, light ? black : white, light ? white : black};
    return {black, c, c, light ? black : white};
}

// Writes the plate and digit colours as fractions of 255, so a white of 245 becomes 0.961. The
// plate colour has to be the one bike_picture fills in, which is why both take it from the same
// Scheme.
std::string plate_tags(const Scheme &s)
{
    return strf("[numberbackground:%.3f,%.3f,%.3f][numberforeground:%.3f,%.3f,%.3f]", s.plate.r / 255.0f,
                s.plate.g / 255.0f, s.plate.b / 255.0f, s.digits.r / 255.0f, s.digits.g / 255.0f, s.digits.b / 255.0f);
}

// Fills a rectangle, x1 and y1 excluded, with the base colour made lighter and darker by noise.
// Taking 0.5 off centres the change: with noise from 0 to 1, an amount of 0.3 gives factors from
// 0.85 to 1.15.
void speckle(Picture &p, int x0, int y0, int x1, int y1, Rgba base, float amount, uint32_t seed)
{
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            p.set(x, y, shade(base, 1 + amount * (fractal_noise(x / 8.0f, y / 8.0f, 64, seed, 3) - 0.5f)));
}

// Paints four quarters of 128 texels a side: plastics top left, number plate top right, light
// metal bottom left and dark parts bottom right. Texture coordinates on a model depend on this
// split.
Bytes bike_picture(const std::string &family, bool alt)
{
    Scheme s = scheme(family, alt);
    Picture p(256, 256, 3);
    speckle(p, 0, 0, 128, 128, s.plastic, 0.08f, 1);
    // The stripe follows a slanted line through (64, 64), which climbs 0.6 texels for each texel
    // to the right. At x = 64 it covers y from 55 to 73, at x = 0 it is centred near y = 102.
    for (int y = 0; y < 128; y++) // a sweeping graphic across the plastics
        for (int x = 0; x < 128; x++)
            if (std::fabs((x - 64) * 0.6f + (y - 64)) < 10)
                p.set(x, y, s.accent);
    p.fill_rect(128, 0, 256, 128, s.plate);
    speckle(p, 0, 128, 128, 256, {165, 168, 172}, 0.2f, 2);
    speckle(p, 128, 128, 256, 256, {34, 34, 36}, 0.3f, 3);
    return p.png(plate_tags(s));
}

// The rim takes the whole top half, the tread the bottom left quarter and the hub the bottom
// right.
Bytes wheel_picture(Rgba rim, Rgba hub)
{
    Picture p(256, 256, 3);
    speckle(p, 0, 0, 256, 128, rim, 0.15f, 4);
    for (int y = 128; y < 256; y++) // knobbly tread
        for (int x = 0; x < 128; x++) {
            // Squares of 10 texels, dark and darker in turn. They are counted from the picture's
            // own corner, so the first row, which starts at y = 128, is only two texels high.
            bool knob = ((x / 10) + (y / 10)) % 2 == 0;
            p.set(x, y, knob ? Rgba{46, 46, 46} : Rgba{20, 20, 20});
        }
    speckle(p, 128, 128, 256, 256, hub, 0.15f, 5);
    return p.png();
}

// Jersey top left, pants top right, a fixed dark quarter bottom left and plain trim bottom right.
// Stripes and bands are drawn after the speckle, which would otherwise paint over them.
Bytes gear_picture(Rgba jersey, Rgba pants, Rgba trim)
{
    Picture p(256, 256, 3);
    speckle(p, 0, 0, 128, 128, jersey, 0.1f, 6);
    for (int y = 0; y < 128; y += 32) // sleeve stripes
        p.fill_rect(0, y + 20, 128, y + 26, trim);
    speckle(p, 128, 0, 256, 128, pants, 0.1f, 7);
    p.fill_rect(128, 56, 256, 72, trim);
    speckle(p, 0, 128, 128, 256, {30, 30, 32}, 0.25f, 8);
    speckle(p, 128, 128, 256, 256, trim, 0.1f, 9);
    return p.png();
}

// Shell with a centre stripe top left, goggles top right, a darker shell bottom left and the
// stripe colour bottom right.
Bytes helmet_picture(Rgba shell, Rgba stripe)
{
    Picture p(256, 256, 3);
    speckle(p, 0, 0, 128, 128, shell, 0.05f, 10);
    p.fill_rect(56, 0, 72, 128, stripe);
    // Rows 24 to 104 blend from dark blue to amber, y = 64 being the even mix; the rows above and
    // below take the stripe colour as the strap.
    for (int y = 0; y < 128; y++) // tinted goggle lens with a strap
        for (int x = 128; x < 256; x++)
            p.set(x, y, y < 24 || y > 104 ? stripe : mix(Rgba{40, 50, 70}, Rgba{190, 140, 40}, (y - 24) / 80.0f));
    speckle(p, 0, 128, 128, 256, shade(shell, 0.8f), 0.1f, 11);
    speckle(p, 128, 128, 256, 256, stripe, 0.1f, 12);
    return p.png();
}

// Blends from a surface's dark shade at n = 0 to its light one at n = 1. Any number other than the
// three named cases gets the grass greens.
Rgba ground_colour(int surface, float n)
{
    switch (surface) {
    case surface_dirt:
        return mix({96, 66, 40}, {150, 110, 72}, n);
    case surface_hardpack:
        return mix({135, 115, 88}, {185, 165, 130}, n);
    case surface_sand:
        return mix({196, 172, 120}, {236, 216, 166}, n);
    default:
        return mix({52, 98, 34}, {104, 150, 58}, n);
    }
}

// A ground picture repeats across tiles, so the noise repeats with the picture.
Rgba ground_texel(int surface, int x, int y)
{
    // 64 texels at 8 to a noise cell make 8 cells, the same as the repeat length passed in;
    // changing the picture size or the scale means changing both. Adding the surface number to the
    // seed gives each surface its own pattern.
    float n = fractal_noise(x / 8.0f, y / 8.0f, 8, 20 + surface, 4);
    float grain = value_noise(x * 0.9f, y * 0.9f, 58, 40 + surface);
    // The weights add up to 1, so the blend stays within the range of the two noises.
    return ground_colour(surface, n * 0.8f + grain * 0.2f);
}

Bytes ground_picture(int surface)
{
    Picture p(64, 64, 3);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            p.set(x, y, ground_texel(surface, x, y));
    return p.png();
}

// Corner picture: bit 8 is the -x -z corner (top-left of the picture), 4 the
// +x -z, 2 the -x +z, 1 the +x +z corner.
Bytes transition_picture(int base, int other, int mask)
{
    Picture p(64, 64, 3);
    // The order is top left, top right, bottom left, bottom right, with 1 where the other surface
    // lies. Mask 12, binary 1100, puts it along the whole top edge.
    float corner[4] = {(float)(mask >> 3 & 1), (float)(mask >> 2 & 1), (float)(mask >> 1 & 1), (float)(mask & 1)};
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            float u = (x + 0.5f) / 64, v = (y + 0.5f) / 64;
            // Weights the four corners by nearness, from 0 for all base to 1 for all other. Along
            // an edge only its two corners count, so neighbouring tiles that share those corners
            // agree there.
            float w = (corner[0] * (1 - u) + corner[1] * u) * (1 - v) + (corner[2] * (1 - u) + corner[3] * u) * v;
            // Noise from 0 to 1 shifts the border by up to a quarter either way. Its seed depends
            // on neither surfaces nor mask, so the ragged line carries on from tile to tile.
            float edge = w + (fractal_noise(x / 8.0f, y / 8.0f, 8, 77, 3) - 0.5f) * 0.5f;
            // The steep slope keeps the blend narrow: edge values below about 0.417 give pure base
            // and above about 0.583 pure other. Pure areas match the plain pictures, since both
            // come from ground_texel at the same x and y.
            float t = std::clamp((edge - 0.5f) * 6 + 0.5f, 0.0f, 1.0f);
            p.set(x, y, mix(ground_texel(base, x, y), ground_texel(other, x, y), t));
        }
    return p.png();
}

// A soft white puff whose shape lies in the alpha alone.
Bytes roost_picture()
{
    Picture p(32, 32, 4, {255, 255, 255, 0});
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            float d = std::hypot(x - 15.5f, y - 15.5f) / 15.5f;
            float n = fractal_noise(x / 4.0f, y / 4.0f, 8, 5, 3);
            // Alpha falls to 0 at a radius of 15.5 texels and the clamp keeps the corners there.
            // Halfway out with noise 0.5 it is 0.5 * 1.6 * 0.9 = 0.72, stored as 183.
            float a = std::clamp((1 - d) * 1.6f * (0.6f + 0.6f * n), 0.0f, 1.0f);
            p.set(x, y, {255, 255, 255, (uint8_t)(a * 255)});
        }
    return p.png("[mip_max_alpha]");
}

// Paints a trunk and then leaves over its top, on a clear ground. The clear texels are dark green
// too, so that filtering at the leaf edges does not blend in a foreign colour.
Bytes tree_picture(uint32_t seed, Rgba leaves)
{
    Picture p(64, 128, 4, {40, 60, 30, 0});
    p.fill_rect(29, 96, 35, 128, {80, 58, 36, 255});
    for (int y = 0; y < 110; y++)
        for (int x = 0; x < 64; x++) {
            // The seed also chooses the shape: an odd one gives a cone that widens downwards, an
            // even one an oval. At y = 55 the half width is 16 for the cone and 28 for the oval.
            // Thus tree1 with seed 61 is the cone.
            float half = (seed % 2 ? 28.0f * y / 110 : 26 * std::sin(3.14159f * y / 110)) + 2;
            float n = fractal_noise(x / 6.0f, y / 6.0f, 16, seed, 3);
            if (std::fabs(x - 31.5f) < half * (0.75f + 0.35f * n))
                p.set(x, y, shade(leaves, 0.7f + 0.6f * n));
        }
    return p.png("[mip_max_alpha]");
}

// Draws a standing person upwards from the feet at `base`, with y growing downwards. The top of
// the head is 34.2 * scale above the feet, about 53 texels for the spectators and 103 for a
// flagger.
void figure(Picture &p, float cx, float base, float scale, Rgba shirt)
{
    p.line(cx - 3 * scale, base, cx - 2 * scale, base - 14 * scale, 3 * scale, {40, 40, 60});
    p.line(cx + 3 * scale, base, cx + 2 * scale, base - 14 * scale, 3 * scale, {40, 40, 60});
    p.line(cx, base - 13 * scale, cx, base - 27 * scale, 7 * scale, shirt);
    p.disc(cx, base - 31 * scale, 3.2f * scale, {225, 185, 150});
}

Bytes spectators_picture()
{
    Picture p(128, 64, 4, {80, 80, 80, 0});
    static const Rgba shirts[] = {{200, 40, 40}, {40, 90, 200}, {240, 240, 240}, {240, 200, 30}, {40, 150, 60}};
    // The small shifts in x and y break up the row. Feet stand at 63, 61 or 59, so the highest
    // head still ends about 6 texels below the top of the picture.
    for (int i = 0; i < 9; i++)
        figure(p, 8 + i * 14 + (i % 2) * 3, 63 - (i % 3) * 2, 1.55f, shirts[i % 5]);
    return p.png("[mip_max_alpha]");
}

Bytes banner_picture()
{
    Picture p(256, 64, 4, {255, 255, 255, 255});
    p.fill_rect(0, 0, 256, 10, {200, 30, 30, 255});
    p.fill_rect(0, 54, 256, 64, {200, 30, 30, 255});
    const char *font = font_path("DejaVuSans-Bold.ttf");
    // The width is measured first because the text is placed by its left end: a width of 200 would
    // start it at 28, centred on 128.
    float w = text_width(font, 36, "TRIALTO");
    draw_text(p, font, 36, 128 - w / 2, 46, "TRIALTO", {20, 20, 20, 255});
    return p.png();
}

// A flagger: a figure holding a board or flag; `pose` 0 arms down, 1 raised, 2 waving high.
Bytes flagger_picture(Rgba flag, int pose, bool chequered, const char *board)
{
    Picture p(64, 128, 4, {100, 100, 100, 0});
    figure(p, 32, 127, 3.0f, {230, 230, 230});
    // Smaller y is higher. The arm starts at the shoulder, y = 48, so pose 0 hangs below it and
    // the other two reach above.
    float hand_y = pose == 0 ? 70 : (pose == 1 ? 36 : 20);
    float hand_x = pose == 2 ? 50 : 44;
    p.line(36, 48, hand_x, hand_y, 6, {230, 230, 230});
    // A board takes precedence over the flag. With no board and a flag of alpha 0 the hand stays
    // empty.
    if (board) {
        p.fill_rect(34, (int)hand_y - 26, 62, (int)hand_y, {250, 250, 250, 255});
        const char *font = font_path("DejaVuSans-Bold.ttf");
        draw_text(p, font, 16, 36, hand_y - 8, board, {10, 10, 10, 255});
    } else if (flag.a) {
        for (int y = 0; y < 22; y++)
            for (int x = 0; x < 20; x++) {
                // For a chequered flag the squares are 5 texels wide, and the light ones keep the
                // flag's own colour.
                Rgba c = chequered && ((x / 5 + y / 5) % 2) ? Rgba{15, 15, 15, 255} : flag;
                p.set((int)hand_x + x - 2, (int)hand_y - 22 + y, c);
            }
    }
    return p.png("[mip_max_alpha]");
}

// A white stripe on rows 4 to 11 with clear margins. The normal and specular pictures of the line
// repeat these rows and the alpha of 200, so all three have to change together.
Bytes decal_line()
{
    Picture p(64, 16, 4, {255, 255, 255, 0});
    p.fill_rect(0, 4, 64, 12, {250, 250, 250, 200});
    return p.png();
}

// The finish line's chequer of 4x4 squares, in the two colours given.
Bytes chequered_decal(Rgba light, Rgba dark)
{
    Picture p(64, 16, 4, {0, 0, 0, 0});
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 64; x++)
            p.set(x, y, (x / 4 + y / 4) % 2 ? light : dark);
    return p.png();
}

Bytes decal_finish()
{
    // The alpha of 210 covers the whole picture, and decal_finish_normals and
    // decal_finish_specular use the same value.
    return chequered_decal({250, 250, 250, 210}, {15, 15, 15, 210});
}

// The decals' companions for the ground shaders. A normal map holds a
// tangent-space normal as (x, y, z) * 0.5 + 0.5 with z up the picture's face,
// a specular map the shine in red and the exponent / 128 in green; both keep
// the picture's alpha so that the ground around the paint stays as it is.
Bytes decal_line_normals()
{
    Picture p(64, 16, 4, {128, 128, 255, 0});
    for (int y = 4; y < 12; y++) {
        // Paint stands a little proud of the dirt: its edges lean outwards.
        int lean = y == 4 ? -40 : (y == 11 ? 40 : 0);
        for (int x = 0; x < 64; x++)
            p.set(x, y, {128, (uint8_t)(128 + lean), 240, 200});
    }
    return p.png();
}

Bytes decal_line_specular()
{
    Picture p(64, 16, 4, {0, 0, 0, 0});
    // Green 24 stands for an exponent of about 12, as 24 / 255 * 128 shows.
    p.fill_rect(0, 4, 64, 12, {150, 24, 0, 200});
    return p.png();
}

Bytes decal_finish_normals()
{
    Picture p(64, 16, 4, {128, 128, 255, 210});
    return p.png();
}

Bytes decal_finish_specular()
{
    // Going through chequered_decal keeps the shiny squares exactly on the light ones of
    // decal_finish.
    return chequered_decal({140, 24, 0, 210}, {60, 12, 0, 210});
}

// Shaded block with two bands, for both bales and tuff blocks.
Bytes block_picture(Rgba base, Rgba band, uint32_t seed, bool straw)
{
    Picture p(64, 64, 3);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            // Straw noise changes quickly along x and slowly along y, which draws it out into
            // upright strands; the other kind gives even blotches that repeat with the picture.
            float n = straw ? value_noise(x * 0.8f, y / 6.0f, 52, seed) : fractal_noise(x / 8.0f, y / 8.0f, 8, seed, 3);
            p.set(x, y, shade(base, 0.8f + 0.4f * n));
        }
    for (int y : {18, 44})
        p.fill_rect(0, y, 64, y + 4, band);
    return p.png();
}

// Top half: red and white ribbon; bottom half: the wood of the stakes.
Bytes tape_picture()
{
    Picture p(64, 64, 3);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            // Upright stripes 8 texels wide, beginning with red at x = 0.
            Rgba ribbon = (x / 8) % 2 ? Rgba{235, 235, 235} : Rgba{210, 30, 30};
            Rgba wood = shade({150, 110, 70}, 0.8f + 0.4f * value_noise(x / 3.0f, y * 0.3f, 22, 77));
            p.set(x, y, y < 32 ? ribbon : wood);
        }
    return p.png();
}

std::string bare(const char *name)
{
    // Drops one leading '@', the mark that texture names carry; an empty name comes back empty.
    return name[0] == '@' ? name + 1 : name;
}

std::string family_of(const BikeModel &b)
{
    // Cuts the last extension, so "@crf450v2013.png" gives "crf450v2013". A name without a dot is
    // kept whole, because substr then takes everything.
    std::string t = bare(b.bike_texture);
    return t.substr(0, t.rfind('.'));
}

} // namespace

void add_textures()
{
    // Bikes: every family the catalogue names, its "-alt1" scheme, and the
    // "-alt1" pictures the robot roster asks for by model name.
    std::set<std::string> families, shorts;
    // Sets are used because several models may share a texture or a short name, and each picture
    // is to be added once.
    for (int i = 0; i < bike_model_count(); i++) {
        const BikeModel &b = bike_model_at(i);
        families.insert(family_of(b));
        std::string name = b.model_name;
        // Keeps what stands before the first '(' or the whole name if there is none.
        shorts.insert(name.substr(0, name.find('(')));
    }
    for (const std::string &f : families) {
        add_member(f + ".png", bike_picture(f, false));
        add_member(f + "-alt1.png", bike_picture(f, true));
    }
    // Short names that are also families are skipped, as the loop above has already added their
    // "-alt1" picture.
    for (const std::string &s : shorts)
        if (!families.count(s))
            add_member(s + "-alt1.png", bike_picture(s, true));

    add_member("wheels.png", wheel_picture({190, 192, 196}, {150, 150, 155}));
    add_member("wheels-alt1.png", wheel_picture({30, 30, 34}, {200, 160, 40}));
    add_member("wheels-gold.png", wheel_picture({205, 160, 50}, {170, 170, 175}));
    add_member("rider_body.png", gear_picture({200, 30, 30}, {235, 235, 235}, {25, 25, 25}));
    add_member("rider_body-alt1.png", gear_picture({30, 70, 190}, {30, 30, 40}, {240, 240, 240}));
    add_member("rider_body-green.png", gear_picture({40, 160, 50}, {30, 30, 30}, {240, 240, 40}));
    add_member("rider_body-black.png", gear_picture({25, 25, 28}, {60, 60, 64}, {240, 120, 20}));
    add_member("rider_head.png", helmet_picture({240, 240, 240}, {200, 30, 30}));
    add_member("rider_head-alt1.png", helmet_picture({30, 70, 190}, {240, 240, 240}));
    add_member("rider_head-yellow.png", helmet_picture({240, 210, 30}, {25, 25, 25}));

    // The names have to agree with the "texture @...png" lines that tileinfo_text writes from the
    // same surface_stem.
    for (int s = 0; s < plain_surface_count; s++)
        add_member(std::string(surface_stem(s)) + ".png", ground_picture(s));
    // Masks 0 and 15 are left out because a tile with four equal corners is a plain surface. The
    // digits are the mask's bits from high to low, so 12 ends in "-1100"; tileinfo_text builds the
    // same names and has to stay in step.
    for (const SurfacePair &pair : surface_pairs())
        for (int mask = 1; mask < 15; mask++)
            add_member(strf("%s-%s-%d%d%d%d.png", surface_stem(pair.base), surface_stem(pair.other), mask >> 3 & 1,
                            mask >> 2 & 1, mask >> 1 & 1, mask & 1),
                       transition_picture(pair.base, pair.other, mask));

    // The letters follow sky_face's numbering, so their order matters.
    const char *faces[5] = {"n", "e", "s", "w", "u"};
    for (int i = 0; i < 5; i++)
        add_member(strf("sky-%s.ppm", faces[i]), sky_face(i));
    add_member("sky-env.ppm", sky_environment());
    add_member("roost.png", roost_picture());

    Picture gate(64, 64, 3);
    // Yellow and black diagonal stripes above, plain grey below. Three channels are needed here,
    // since encode_ppm gets the raw pixels.
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            gate.set(x, y, y < 32 ? (((x + y) / 8) % 2 ? Rgba{240, 200, 20} : Rgba{20, 20, 20}) : Rgba{120, 124, 128});
    add_member("startgate.ppm", encode_ppm(64, 64, gate.pixels.data()));
    // statues_text refers to "haybale", "tuffblock", "tape" and "barrier" by these names, and
    // billboards_text to the trees, spectators and banner.
    add_member("haybale.png", block_picture({210, 180, 90}, {120, 90, 40}, 50, true));
    add_member("tuffblock.png", block_picture({30, 80, 170}, {240, 240, 240}, 51, false));
    add_member("tape.png", tape_picture());
    add_member("tree1.png", tree_picture(61, {50, 100, 40}));
    add_member("tree2.png", tree_picture(62, {40, 85, 45}));
    add_member("spectators.png", spectators_picture());
    add_member("banner.png", banner_picture());
    add_member("barrier.png", banner_picture());
    // Pictures 0 and 1 show the "30" board held low and then raised, 2 the "5" raised, and 3 and 4
    // a starter with empty hands and arms down.
    const char *boards[5] = {"30", "30", "5", nullptr, nullptr};
    for (int i = 0; i < 5; i++)
        add_member(strf("flagger_starter%d.png", i),
                   flagger_picture({0, 0, 0, 0}, i == 2 ? 1 : (i == 1 ? 1 : 0), false, boards[i]));
    // Empty hands first, then green, white and chequered flags held high. The last two share a
    // colour and differ only in the chequer switch set for i == 3.
    Rgba finish_flags[4] = {{0, 0, 0, 0}, {40, 160, 60, 255}, {250, 250, 250, 255}, {250, 250, 250, 255}};
    for (int i = 0; i < 4; i++)
        add_member(strf("flagger_finish%d.png", i), flagger_picture(finish_flags[i], i == 0 ? 0 : 2, i == 3, nullptr));
    add_member("flagger_marshal0.png", flagger_picture({250, 220, 20, 255}, 0, false, nullptr));
    add_member("flagger_marshal1.png", flagger_picture({250, 220, 20, 255}, 2, false, nullptr));
    // decals_text names the two colour pictures; the "_tnorm" and "_tspec" ones add their normals
    // and shine under the same stem.
    add_member("decal_line.png", decal_line());
    add_member("decal_finish.png", decal_finish());
    add_member("decal_line_tnorm.png", decal_line_normals());
    add_member("decal_line_tspec.png", decal_line_specular());
    add_member("decal_finish_tnorm.png", decal_finish_normals());
    add_member("decal_finish_tspec.png", decal_finish_specular());
}

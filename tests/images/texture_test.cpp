/*
 * Tests texture loading against a recording graphics backend, so uploads, frame updates and
 * deletions can be checked without a GL context. The fixture installs that backend, and each test
 * writes small picture files into a directory of its own, loads them, and then looks at the
 * recorded calls, the returned handles or the message lines. A changed setting must pass through
 * derive_engine_params before the next load to take effect. The sequence tests also step a tick
 * counter and count the frame updates this causes.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "core/app.h"
#include "core/command_line.h"
#include "core/messages.h"
#include "core/settings.h"
#include "image_files.h"
#include "render/texture.h"

namespace
{

// One call to fake_create. level0 is a copy of the pixels, so checks after the load do not depend
// on how long the caller's buffer lives.
struct Upload {
    unsigned texture;
    int width, height, channels, flags;
    std::vector<uint8_t> level0;
};

// Handles start at 1 because load_texture returns 0 for a failed load, and a first handle of 0
// could not be told from that.
struct FakeGl {
    std::vector<Upload> uploads;
    std::vector<unsigned> updates;
    std::vector<unsigned> destroyed;
    unsigned next = 1;
};
// The three callbacks are free functions with no object of their own, so what they record has to
// live at namespace scope.
FakeGl fake;

// Reads w * h * ch bytes from the start of levels, which is the largest level, and ignores the
// smaller ones. The size reported through bytes covers that level alone: an 8x8 image with 3
// channels counts as 192.
unsigned fake_create(const uint8_t *levels, int w, int h, int ch, int flags, unsigned long *bytes)
{
    fake.uploads.push_back(Upload{fake.next, w, h, ch, flags, std::vector<uint8_t>(levels, levels + w * h * ch)});
    *bytes = (unsigned long)w * h * ch;
    return fake.next++;
}
// Keeps the handle and drops the pixels: the animation tests count how often a frame was sent, not
// what it held.
void fake_update(unsigned t, const uint8_t *, int, int, int)
{
    fake.updates.push_back(t);
}
void fake_destroy(unsigned t)
{
    fake.destroyed.push_back(t);
}

bool message_seen(const char *text)
{
    for (int i = 0; i < 20; i++)
        if (strstr(message_line(i), text))
            return true;
    return false;
}

class Textures : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Must come before the first load, because handles and recorded calls would otherwise
        // continue from the previous test.
        fake = FakeGl{};
        texture_backend = TextureBackend{fake_create, fake_update, fake_destroy};
        clear_messages();
        settings.model_texture_detail.value = 10; // no detail reduction unless a test asks
        // With 1, the [compress] tag marks a texture as compressible; with 0 the tag has no
        // effect, and with 2 the tag is not needed. InfoTagsAndCompressionSetting goes through all
        // three.
        settings.texture_compress.index = 1;
        derive_engine_params(settings, app.engine); // what the loader reads
        app.flags.debug = 0;
        // Naming the directory after the running test keeps the files of different tests apart.
        dir = fresh_directory(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        // Has to run while the recording backend is still installed. After the switch below, its
        // made-up handles would be handed to the GL backend for deletion.
        delete_textures(true);
        std::filesystem::remove_all(dir);
        texture_backend = gl_texture_backend();
        // Also takes back the generation number, which GenerationsDecideWhatIsDeleted raises to 2.
        texture_state = TextureState{};
        settings.model_texture_detail.value = 9;
        settings.texture_compress.index = 0;
        derive_engine_params(settings, app.engine);
    }
    // Returns the full path of the written file, which is also the name that texture_name reports
    // for it later.
    std::string put(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        write_file(dir / name, bytes);
        return (dir / name).string();
    }
    std::filesystem::path dir;
};

} // namespace

TEST_F(Textures, NonPowerOfTwoIsScaledDownAndWarned)
{
    std::string path = put("wide.png", png_of(noise_image(300, 200, 3)));
    unsigned t = load_texture(path.c_str());
    ASSERT_NE(t, 0u);
    ASSERT_EQ(fake.uploads.size(), 1u);
    EXPECT_EQ(fake.uploads[0].width, 256);
    EXPECT_EQ(fake.uploads[0].height, 128);
    EXPECT_TRUE(message_seen("Warning: Non power of 2 texture"));
}

TEST_F(Textures, PowerOfTwoSideIsHalvedWithTheOther)
{
    // The result is what rounding both sides up to a power of two and then halving both gives:
    // 256x100 becomes 256x128, then 128x64. The side that already fits shrinks too, which keeps
    // the proportions close.
    std::string path = put("tall.png", png_of(noise_image(256, 100, 3)));
    ASSERT_NE(load_texture(path.c_str()), 0u);
    EXPECT_EQ(fake.uploads[0].width, 128);
    EXPECT_EQ(fake.uploads[0].height, 64);
}

TEST_F(Textures, FlatImageIsReducedByContentAndReported)
{
    // This first write is there to get the path; the complete file, header plus 786432 pixel
    // bytes, replaces it before the load.
    std::string path = put("flat.ppm", bytes_of("P6 512 512 255\n"));
    std::vector<uint8_t> bytes = bytes_of("P6 512 512 255\n");
    bytes.resize(bytes.size() + 512 * 512 * 3, 77);
    write_file(path, bytes);
    ASSERT_NE(load_texture(path.c_str()), 0u);
    // With every byte at 77, a smaller level shows the same picture, so the size can drop from 512
    // to 16 without losing anything.
    EXPECT_EQ(fake.uploads[0].width, 16);
    EXPECT_EQ(fake.uploads[0].height, 16);
    EXPECT_EQ(fake.uploads[0].level0[0], 77);
    EXPECT_TRUE(message_seen("reduced to 16x16 (originally 512x512)"));
}

TEST_F(Textures, DetailSettingDropsTopLevelsOfLargeTextures)
{
    // The fixture sets 10, so 8 asks for two halvings. Two would give 128x64, but after the first
    // the height is already 128 and the second is not made.
    settings.model_texture_detail.value = 8; // two levels
    derive_engine_params(settings, app.engine);
    std::string path = put("big.png", png_of(noise_image(512, 256, 3)));
    ASSERT_NE(load_texture(path.c_str()), 0u);
    EXPECT_EQ(fake.uploads[0].width, 256); // stops once a side reaches 128
    EXPECT_EQ(fake.uploads[0].height, 128);
    std::string kept = put("big2.png", png_of(noise_image(512, 256, 3)));
    // A leading "!" exempts the file from the detail reduction. It needs a second file, since a
    // name that is already loaded would just return its existing texture.
    ASSERT_NE(load_texture(("!" + kept).c_str()), 0u);
    EXPECT_EQ(fake.uploads[1].width, 512);
}

TEST_F(Textures, WrapFlagsComeFromTheName)
{
    // The suffix has to be followed directly by the extension: "-repeater" contains "-repeat" but
    // sets no flag.
    struct Case {
        const char *name;
        int flags;
    } cases[] = {{"a-repeat.png", texture_hrepeat | texture_vrepeat},
                 {"b-hrepeat.png", texture_hrepeat},
                 {"c-vrepeat.png", texture_vrepeat},
                 {"d-repeater.png", 0},
                 {"e.png", 0}};
    for (auto &c : cases) {
        std::string path = put(c.name, png_of(noise_image(4, 4, 3)));
        ASSERT_NE(load_texture(path.c_str()), 0u) << c.name;
        // The mask keeps the two low bits, so flags above them, such as those for compression,
        // cannot upset the comparison.
        EXPECT_EQ(fake.uploads.back().flags & 3, c.flags) << c.name;
    }
}

TEST_F(Textures, EachNameIsReadOnceAndCaseMismatchWarns)
{
    std::string path = put("Mixed.png", png_of(noise_image(8, 8, 3)));
    unsigned t = load_texture(path.c_str());
    ASSERT_NE(t, 0u);
    EXPECT_EQ(load_texture(path.c_str()), t);
    EXPECT_FALSE(message_seen("case mismatch"));
    std::string lower = (dir / "mixed.png").string();
    // Names are matched without regard to case, so this finds the loaded texture and never needs a
    // file with the lower-case spelling. The texture keeps the name it was first loaded under.
    EXPECT_EQ(load_texture(lower.c_str()), t);
    EXPECT_TRUE(message_seen("Warning: case mismatch on"));
    EXPECT_EQ(fake.uploads.size(), 1u);
    EXPECT_STREQ(texture_name(t), path.c_str());
}

TEST_F(Textures, InfoTagsAndCompressionSetting)
{
    std::string path = put("tagged.png", png_of(noise_image(8, 8, 3)));
    // The tag file is named after the whole picture name, here tagged.png.info, and must exist
    // before the load that reads it.
    write_file(path + ".info", std::string("[compress]"));
    unsigned t = load_texture(path.c_str());
    EXPECT_TRUE(fake.uploads[0].flags & texture_may_compress);
    EXPECT_TRUE(texture_has_tag(t, "[compress]"));
    settings.texture_compress.index = 0;
    derive_engine_params(settings, app.engine);
    // A fresh file is needed because loading the first one again would return the existing texture
    // with its old flags.
    std::string other = put("tagged2.png", png_of(noise_image(8, 8, 3)));
    write_file(other + ".info", std::string("[compress]"));
    load_texture(other.c_str());
    EXPECT_FALSE(fake.uploads[1].flags & texture_may_compress);
    settings.texture_compress.index = 2;
    derive_engine_params(settings, app.engine);
    std::string plain = put("plain.png", png_of(noise_image(8, 8, 3)));
    load_texture(plain.c_str());
    EXPECT_TRUE(fake.uploads[2].flags & texture_may_compress);
}

TEST_F(Textures, LinksRedirectAndLoopsEnd)
{
    std::string target = put("real.png", png_of(noise_image(8, 8, 3)));
    // The blanks and the newline after the target must be trimmed, or the path would not match a
    // file.
    std::string link = put("alias.png", bytes_of("LINK " + target + "  \n"));
    unsigned t = load_texture(link.c_str());
    ASSERT_NE(t, 0u);
    // The texture is registered under the target's name, not the link's, and a second load through
    // the link still finds it without another upload.
    EXPECT_STREQ(texture_name(t), target.c_str());
    EXPECT_EQ(load_texture(link.c_str()), t);
    EXPECT_EQ(fake.uploads.size(), 1u);

    // Two links that point at each other must end in 0 instead of being followed forever.
    std::string a = (dir / "loop_a").string(), b = (dir / "loop_b").string();
    write_file(a, "LINK " + b + "\n");
    write_file(b, "LINK " + a + "\n");
    EXPECT_EQ(load_texture(a.c_str()), 0u);
}

TEST_F(Textures, UnreadableFilesGiveZeroAndAMessage)
{
    // Each case breaks at a different point: short.ppm promises 64 * 64 * 3 = 12288 bytes and has
    // two, huge.ppm declares far more pixels than the file holds, and neg.ppm has a negative
    // width.
    const std::pair<const char *, std::string> cases[] = {
        {"short.ppm", "P6 64 64 255\n\x01\x02"},
        {"huge.ppm", "P6 1000000 1000000 255\n"},
        {"bad.j7", "J7 100000 100000\n"},
        {"junk.png", "this is not a picture"},
        {"empty.png", ""},
        {"neg.ppm", "P6 -5 5 255\n"},
    };
    for (auto &[name, content] : cases) {
        clear_messages();
        std::string path = put(name, bytes_of(content));
        EXPECT_EQ(load_texture(path.c_str()), 0u) << name;
        EXPECT_TRUE(message_seen("Can't read texture")) << name;
    }
    EXPECT_TRUE(fake.uploads.empty());
    EXPECT_EQ(load_texture((dir / "missing.png").string().c_str()), 0u);
}

TEST_F(Textures, J7TextureHasFourChannels)
{
    Image source = noise_image(8, 8, 4);
    std::string path = put("pic.j7", encode_j7(source));
    ASSERT_NE(load_texture(path.c_str()), 0u);
    EXPECT_EQ(fake.uploads[0].channels, 4);
    // Comparing the whole vector shows that encoding and decoding lose nothing: all 256 bytes come
    // back, alpha included.
    EXPECT_EQ(fake.uploads[0].level0, source.pixels);
}

TEST_F(Textures, GenerationsDecideWhatIsDeleted)
{
    std::string startup = put("startup.png", png_of(noise_image(4, 4, 3)));
    unsigned first = load_texture(startup.c_str());
    texture_state.generation = 1;
    std::string track1 = put("track1.png", png_of(noise_image(4, 4, 3)));
    unsigned second = load_texture(track1.c_str());
    texture_state.generation = 2;
    std::string track2 = put("track2.png", png_of(noise_image(4, 4, 3)));
    unsigned third = load_texture(track2.c_str());
    // Without the force argument, generation 0 and the current generation 2 survive, so just the
    // texture from generation 1 goes.
    delete_textures(false);
    EXPECT_EQ(fake.destroyed, std::vector<unsigned>{second});
    EXPECT_STREQ(texture_name(first), startup.c_str());
    EXPECT_EQ(texture_name(second), nullptr);
    EXPECT_STREQ(texture_name(third), track2.c_str());
    delete_textures(true);
    EXPECT_EQ(fake.destroyed.size(), 3u);
    EXPECT_EQ(texture_state.memory_used, 0ul);
}

// ---- Animations ----

static std::string seq_with_j7_frames(int loop, int ticks, const std::vector<int> &sequence, int frames)
{
    // The header gives the sequence length, the number of stored frames, the ticks per entry and
    // the loop flag. Three entries over three frames at 4 ticks without a loop give "3 3 4 0".
    std::string text = "ANIM1\n" + std::to_string(sequence.size()) + " " + std::to_string(frames) + " " +
                       std::to_string(ticks) + " " + std::to_string(loop) + "\n";
    for (int n : sequence)
        text += std::to_string(n) + " ";
    text += "\n";
    for (int f = 0; f < frames; f++) {
        Image frame = flat_image(4, 4, 4, (uint8_t)(f * 10));
        std::vector<uint8_t> j7 = encode_j7(frame);
        // Building the string from an iterator range keeps zero bytes, which encoded frames may
        // contain.
        text += std::string(j7.begin(), j7.end()) + "\n";
    }
    return text;
}

TEST_F(Textures, SequenceWithoutLoopStaysOnItsLastEntry)
{
    std::string path = put("anim.seq", bytes_of(seq_with_j7_frames(0, 4, {0, 1, 2}, 3)));
    unsigned t = load_texture(path.c_str());
    ASSERT_NE(t, 0u);
    EXPECT_EQ(fake.uploads[0].level0[0], 0);
    // With 4 ticks per entry from tick 100, entry 1 is due at 104 and entry 2 at 108. Tick 100
    // needs no update because loading already uploaded entry 0.
    start_animation(t, 100);
    step_animations(100);
    EXPECT_TRUE(fake.updates.empty());
    step_animations(104);
    step_animations(108);
    EXPECT_EQ(fake.updates.size(), 2u);
    step_animations(1000); // long past: stays on the last entry, no further uploads
    step_animations(5000);
    EXPECT_EQ(fake.updates.size(), 2u);
}

TEST_F(Textures, LoopingSequenceWrapsAndStops)
{
    std::string path = put("loop.seq", bytes_of(seq_with_j7_frames(1, 1, {0, 1}, 2)));
    unsigned t = load_texture(path.c_str());
    ASSERT_NE(t, 0u);
    start_animation(t, 0);
    step_animations(1); // frame 1
    step_animations(2); // back to frame 0
    EXPECT_EQ(fake.updates.size(), 2u);
    stop_animation(t);
    // Tick 3 would have shown frame 1 again, so an unchanged count proves that the animation has
    // stopped.
    step_animations(3);
    EXPECT_EQ(fake.updates.size(), 2u);
}

TEST_F(Textures, BadSequencesAreDropped)
{
    std::vector<uint8_t> small = encode_j7(flat_image(4, 4, 4, 0));
    std::vector<uint8_t> wide = encode_j7(flat_image(8, 4, 4, 1));
    std::vector<uint8_t> rgb = encode_j7(flat_image(4, 4, 3, 1));
    // Declares two frames but holds one, so the text that a case appends is read as frame 1.
    std::string two_frames = "ANIM1 2 2 1 0\n0 1\n" + std::string(small.begin(), small.end()) + "\n";
    const std::pair<const char *, std::string> cases[] = {
        {"EOF while reading .seq", "ANIM1 2 2 1 0\n0 1\n"},
        {"EOF while reading .seq", "ANIM1 2 2\n"},
        {"Error reading .seq frame 0", "ANIM1 1 1 1 0\n0\nGIF 1 1\n"},
        {"Width/height mismatch reading .seq", two_frames + std::string(wide.begin(), wide.end())},
        {"Error reading .seq frame 1", two_frames + "J6" + std::string(rgb.begin() + 2, rgb.end())},
        {"Error reading .seq frame 7", "ANIM1 1 1 1 0\n7\n"},
        {"Bad frame counts in .seq", "ANIM1 100000000 1 1 0\n"},
        {"Can't read", "ANIM1 1 1 1 0\n0\nPNG /nonexistent/frame.png\n"},
    };
    int i = 0;
    for (auto &[message, content] : cases) {
        clear_messages();
        // The running number gives every case a new path, even where two cases expect the same
        // message.
        std::string path = put("bad" + std::to_string(i++) + ".seq", bytes_of(content));
        EXPECT_EQ(load_texture(path.c_str()), 0u) << message;
        EXPECT_TRUE(message_seen(message)) << message;
    }
}

// ---- Images kept in memory ----

TEST_F(Textures, LoadImageIsRgbaPowerOfTwoAndShared)
{
    std::string path = put("ground.png", png_of(noise_image(100, 40, 3)));
    const Image *image = load_image(path.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 32);
    EXPECT_EQ(image->channels, 4);
    // The source has three channels, so the alpha byte is filled in as opaque.
    EXPECT_EQ(image->pixels[3], 255);
    EXPECT_TRUE(image->has_mips);
    // The same pointer comes back, so callers share one image and must not treat it as their own
    // copy.
    EXPECT_EQ(load_image(path.c_str()), image);
    EXPECT_EQ(load_image((dir / "nothing.png").string().c_str()), nullptr);
}

TEST_F(Textures, SequenceFramesMustShareTheirDepth)
{
    std::string rgb = put("frame.png", png_of(flat_image(4, 4, 3, 5)));
    std::vector<uint8_t> rgba = encode_j7(flat_image(4, 4, 4, 0));
    // Both frames are 4x4, which leaves the channel count, 4 against 3, as the sole difference.
    std::string text = "ANIM1 2 2 1 0\n0 1\n" + std::string(rgba.begin(), rgba.end()) + "\nPNG " + rgb + "\n";
    std::string path = put("depth.seq", bytes_of(text));
    EXPECT_EQ(load_texture(path.c_str()), 0u);
    EXPECT_TRUE(message_seen("Depth mismatch reading .seq"));
    std::string same = "ANIM1 2 2 1 1\n1 0\nPNG " + rgb + "\nPNG " + rgb + "\n";
    std::string good = put("good.seq", bytes_of(same));
    EXPECT_NE(load_texture(good.c_str()), 0u);
    EXPECT_EQ(fake.uploads.back().channels, 3);
}

// Under a display (Xvfb): small models written with the ".jm" writer, loaded
// through the model table and drawn by the game's model drawing code, checked
// by reading back the pixels; and the generated bike and rider models drawn
// without a GL error.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/datafile.h"
#include "core/settings.h"
#include "platform/platform.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/shader.h"
#include "render/texture.h"
#include "sim/bike_catalogue.h"

namespace
{

constexpr int view_size = 64;

std::string temp_dir;

// The generated data lies in the build tree; the home directory is a fresh
// temporary one so that nothing of the user's is read or written.
struct ModelsEnvironment : ::testing::Environment {
    void SetUp() override
    {
        char pattern[] = "/tmp/trialto_gl_models_XXXXXX";
        temp_dir = mkdtemp(pattern);
        setenv("QZ_HOME", TRIALTO_BINARY_DIR, 1);
        setenv("XDG_DATA_HOME", temp_dir.c_str(), 1);
        reset_data_roots();
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(temp_dir, ignored);
    }
};
::testing::Environment *const environment = ::testing::AddGlobalTestEnvironment(new ModelsEnvironment);

// One window and context for the whole binary: contexts are costly under Xvfb.
Window *window()
{
    static Window *w = [] {
        Window *opened = open_window("Trialto model test", view_size, view_size, 24, 0, 16, 0, 0);
        if (opened)
            init_gl_caps();
        return opened;
    }();
    return w;
}

// Every path a part can be drawn by: compiled into a display list at load,
// from vertex arrays, vertex by vertex, each with or without a model program.
struct DrawPath {
    const char *name;
    bool display_list;
    bool immediate;
    bool program;
};

const DrawPath draw_paths[] = {
    {"display list", true, false, false},
    {"vertex arrays", false, false, false},
    {"immediate", false, true, false},
    {"display list, lit program", true, false, true},
    {"vertex arrays, lit program", false, false, true},
    {"immediate, lit program", false, true, true},
};

class Models : public ::testing::Test
{
  protected:
    ModelBackend saved_backend = model_backend;
    bool saved_immediate = app.flags.no_vertex_arrays;

    void SetUp() override
    {
        if (!window())
            GTEST_SKIP() << "no display";
        glViewport(0, 0, view_size, view_size);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override
    {
        model_backend = saved_backend;
        app.flags.no_vertex_arrays = saved_immediate;
        if (window()) {
            select_program(program_fixed);
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        }
    }

    // False when the path needs programs the driver did not build.
    bool use_path(const DrawPath &path)
    {
        if (path.program && !shader_state.built)
            return false;
        if (!path.display_list)
            model_backend.compile = [](const ModelPart &) { return 0u; };
        else
            model_backend = saved_backend;
        app.flags.no_vertex_arrays = path.immediate;
        return true;
    }
};

ModelPart empty_part(int bone_count = 0)
{
    ModelPart p{};
    p.mode = 0;
    p.colour[3] = 1;
    p.bone_count = bone_count;
    return p;
}

void add_vertex(ModelPart *p, const float pos[3], const float normal[3], float u, float v)
{
    p->positions.insert(p->positions.end(), pos, pos + 3);
    p->normals.insert(p->normals.end(), normal, normal + 3);
    p->texcoords.insert(p->texcoords.end(), {u, v});
    p->vertex_count++;
}

// Two triangles over four corners given in order around the edge.
void add_quad(ModelPart *p, const float corners[4][3], const float normal[3])
{
    int first = p->vertex_count;
    for (int i = 0; i < 4; i++)
        add_vertex(p, corners[i], normal, i == 1 || i == 2 ? 1.0f : 0.0f, i >= 2 ? 1.0f : 0.0f);
    p->triangles.insert(p->triangles.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    p->triangle_count += 2;
}

// A rectangle facing +z over x0..x1, y0..y1.
ModelPart rectangle(float x0, float y0, float x1, float y1, float mode = 0, float reflectivity = 0)
{
    ModelPart p = empty_part();
    p.mode = mode;
    p.reflectivity = reflectivity;
    const float corners[4][3] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}, normal[3] = {0, 0, 1};
    add_quad(&p, corners, normal);
    return p;
}

Model *load_written(const std::string &file, const std::vector<ModelPart> &parts)
{
    std::string path = temp_dir + "/" + file;
    EXPECT_TRUE(write_jm(path.c_str(), parts)) << path;
    return load_model(path.c_str());
}

unsigned solid_texture(uint8_t r, uint8_t g, uint8_t b)
{
    uint8_t rgb[3] = {r, g, b};
    return upload_image(rgb, 1, 1, 3, texture_no_mipmaps);
}

// Clip space = eye space, light 0 shining from the viewer, a white texture.
// ambient and diffuse are the light's (grey levels); the material is white
// without specular.
void set_plain_state(float ambient, float diffuse)
{
    static unsigned white = solid_texture(255, 255, 255);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_FOG);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const float a[4] = {ambient, ambient, ambient, 1}, d[4] = {diffuse, diffuse, diffuse, 1};
    const float white_colour[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1}, towards_viewer[4] = {0, 0, 1, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, towards_viewer);
    glLightfv(GL_LIGHT0, GL_AMBIENT, a);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, d);
    glLightfv(GL_LIGHT0, GL_SPECULAR, black);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white_colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white_colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glFogf(GL_FOG_DENSITY, 0);
    gl_ext.ActiveTextureARB(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

struct Rgb {
    int r, g, b;
};

// The back buffer's pixel at a clip-space point (read before any swap).
Rgb pixel(float x, float y)
{
    uint8_t rgba[4];
    glReadPixels((int)((x + 1) / 2 * view_size), (int)((y + 1) / 2 * view_size), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

int red_at(float x, float y)
{
    return pixel(x, y).r;
}

// Pixels whose red exceeds 128, and the centre of those pixels in clip space.
struct Coverage {
    int count;
    float x, y;
};

Coverage bright_pixels()
{
    std::vector<uint8_t> rgba(4 * view_size * view_size);
    glReadPixels(0, 0, view_size, view_size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    Coverage c{0, 0, 0};
    for (int y = 0; y < view_size; y++)
        for (int x = 0; x < view_size; x++)
            if (rgba[4 * (y * view_size + x)] > 128) {
                c.count++;
                c.x += (x + 0.5f) / view_size * 2 - 1;
                c.y += (y + 0.5f) / view_size * 2 - 1;
            }
    if (c.count) {
        c.x /= c.count;
        c.y /= c.count;
    }
    return c;
}

// A rectangle of 0.4 by 0.4 in clip space covers about 12.8² pixels.
constexpr int square_pixels = 164;

} // namespace

TEST_F(Models, StaticPartLandsWhereItsGeometrySaysOnEveryPath)
{
    int n = 0;
    for (const DrawPath &path : draw_paths) {
        SCOPED_TRACE(path.name);
        if (!use_path(path))
            continue;
        Model *m = load_written("static" + std::to_string(n++) + ".jm", {rectangle(0.1f, -0.7f, 0.5f, -0.3f)});
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->parts[0].display_list != 0, path.display_list);
        set_plain_state(1, 0);
        select_program(path.program ? program_lit : program_fixed);
        ModelStats before = model_stats;
        draw_model(m, nullptr, nullptr, 0);
        EXPECT_EQ(model_stats.vertices - before.vertices, 4);
        EXPECT_EQ(model_stats.triangles - before.triangles, 2);
        Coverage c = bright_pixels();
        EXPECT_NEAR(c.count, square_pixels, 40);
        EXPECT_NEAR(c.x, 0.3f, 0.05f);
        EXPECT_NEAR(c.y, -0.5f, 0.05f);
        EXPECT_GT(red_at(0.3f, -0.5f), 240);
        select_program(program_fixed);
    }
}

namespace
{

// Bone 1 turns the model's x axis to y, y to z and z to x about its centre
// (0.2, 0.3, 0) and moves that centre to (-0.3, 0.2, 0). The part lies at rest
// in the plane y = 0.3, edge-on to the viewer, with normals along +y; posed, it
// is the square x -0.2..0.2, y 0.3..0.7 facing the viewer. Bone 0 only shifts,
// so a bone number misread as 0 leaves the part edge-on.
constexpr float bone_centre[3] = {0.2f, 0.3f, 0};

ModelPart skinned_square()
{
    ModelPart p = empty_part(2);
    const float c[3] = {bone_centre[0], bone_centre[1], bone_centre[2]};
    const float corners[4][3] = {{c[0] + 0.1f, c[1], c[2] + 0.1f},
                                 {c[0] + 0.5f, c[1], c[2] + 0.1f},
                                 {c[0] + 0.5f, c[1], c[2] + 0.5f},
                                 {c[0] + 0.1f, c[1], c[2] + 0.5f}};
    const float up[3] = {0, 1, 0};
    add_quad(&p, corners, up);
    p.rest_positions = p.positions;
    p.rest_normals = p.normals;
    for (int v = 0; v < p.vertex_count; v++) {
        p.weights.insert(p.weights.end(), {1, 0, 0, 0});
        p.bones.insert(p.bones.end(), {1, 0, 0, 0});
    }
    return p;
}

void pose_bones(BonePose bones[2])
{
    bones[0] = BonePose{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0.5f, -0.5f, 0}, {0, 0, 0}};
    bones[1] =
        BonePose{{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {-0.3f, 0.2f, 0}, {bone_centre[0], bone_centre[1], bone_centre[2]}};
}

} // namespace

TEST_F(Models, SkinnedPartTurnsWithItsBoneOnEveryPath)
{
    BonePose bones[2];
    pose_bones(bones);
    int n = 0;
    for (const DrawPath &path : draw_paths) {
        if (path.display_list)
            continue; // skinned parts never get one
        SCOPED_TRACE(path.name);
        if (!use_path(path))
            continue;
        Model *m = load_written("skinned" + std::to_string(n++) + ".jm", {skinned_square()});
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->parts[0].bone_count, 2);
        EXPECT_EQ(m->parts[0].display_list, 0u);
        // Lit only from the viewer: the square is bright only if its normals turned too.
        set_plain_state(0, 1);
        select_program(path.program ? program_lit : program_fixed);
        draw_model(m, nullptr, bones, 2);
        Coverage c = bright_pixels();
        EXPECT_NEAR(c.count, square_pixels, 40);
        EXPECT_NEAR(c.x, 0.0f, 0.05f);
        EXPECT_NEAR(c.y, 0.5f, 0.05f);
        EXPECT_GT(red_at(0, 0.5f), 240);

        // Without bones the part is drawn at rest, edge-on: nothing shows.
        set_plain_state(0, 1);
        draw_model(m, nullptr, nullptr, 0);
        EXPECT_LT(bright_pixels().count, 10);
        if (!path.program) {
            EXPECT_EQ(m->parts[0].positions, m->parts[0].rest_positions);
        }
        select_program(program_fixed);
    }
}

TEST_F(Models, ProgramSkinningMatchesCpuSkinning)
{
    if (!use_path(draw_paths[1]) || !shader_state.built)
        GTEST_SKIP() << "no programs";
    BonePose bones[2];
    pose_bones(bones);
    Model *m = load_written("skinned_compare.jm", {skinned_square()});
    ASSERT_NE(m, nullptr);
    std::vector<uint8_t> drawn[2];
    for (int program : {program_fixed, program_lit}) {
        set_plain_state(0, 1);
        select_program(program);
        draw_model(m, nullptr, bones, 2);
        EXPECT_NEAR(bright_pixels().count, square_pixels, 40) << program_name(program);
        auto &out = drawn[program == program_lit];
        out.resize(4 * view_size * view_size);
        glReadPixels(0, 0, view_size, view_size, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    }
    int differing = 0;
    for (size_t i = 0; i < drawn[0].size(); i += 4)
        differing += std::abs(drawn[0][i] - drawn[1][i]) > 64;
    EXPECT_LT(differing, 24); // edge pixels may round either way
}

TEST_F(Models, StaticPartAfterASkinnedOneIsNotBentByItsBones)
{
    if (!use_path(draw_paths[1]) || !shader_state.built)
        GTEST_SKIP() << "no programs";
    BonePose bones[2];
    pose_bones(bones);
    Model *rider = load_written("bent_first.jm", {skinned_square()});
    Model *plain = load_written("plain_after.jm", {rectangle(0.1f, -0.7f, 0.5f, -0.3f)});
    ASSERT_TRUE(rider && plain);
    for (bool immediate : {false, true}) {
        SCOPED_TRACE(immediate ? "immediate" : "vertex arrays");
        app.flags.no_vertex_arrays = immediate;
        set_plain_state(1, 0);
        select_program(program_lit);
        draw_model(rider, nullptr, bones, 2);
        set_plain_state(1, 0);
        draw_model(plain, nullptr, nullptr, 0);
        Coverage c = bright_pixels();
        EXPECT_NEAR(c.count, square_pixels, 40);
        EXPECT_NEAR(c.x, 0.3f, 0.05f);
        EXPECT_NEAR(c.y, -0.5f, 0.05f);
    }
}

TEST_F(Models, BonesLeftUnposedKeepTheirVerticesAtRestInTheProgramToo)
{
    if (!use_path(draw_paths[1]) || !shader_state.built)
        GTEST_SKIP() << "no programs";
    // Every vertex on bone 1, but the caller poses only bone 0: the rectangle stays where it was built.
    ModelPart p = rectangle(0.1f, -0.7f, 0.5f, -0.3f);
    p.bone_count = 2;
    p.rest_positions = p.positions;
    p.rest_normals = p.normals;
    for (int v = 0; v < p.vertex_count; v++) {
        p.weights.insert(p.weights.end(), {1, 0, 0, 0});
        p.bones.insert(p.bones.end(), {1, 0, 0, 0});
    }
    Model *m = load_written("one_bone_posed.jm", {p});
    ASSERT_NE(m, nullptr);
    BonePose bones[2];
    pose_bones(bones);
    for (int program : {program_fixed, program_lit}) {
        SCOPED_TRACE(program);
        set_plain_state(1, 0);
        select_program(program);
        draw_model(m, nullptr, bones, 1);
        Coverage c = bright_pixels();
        EXPECT_NEAR(c.count, square_pixels, 40);
        EXPECT_NEAR(c.x, 0.3f, 0.05f);
        EXPECT_NEAR(c.y, -0.5f, 0.05f);
    }
}

TEST_F(Models, WireViewDrawsTheEdgesOnly)
{
    use_path(draw_paths[0]);
    ModelPart p = empty_part();
    const float corners[3][3] = {{-0.6f, -0.49f, 0}, {0.6f, -0.49f, 0}, {0, 0.6f, 0}}, normal[3] = {0, 0, 1};
    for (int i = 0; i < 3; i++)
        add_vertex(&p, corners[i], normal, 0, 0);
    p.triangles = {0, 1, 2};
    p.triangle_count = 1;
    Model *m = load_written("wire.jm", {p});
    ASSERT_NE(m, nullptr);
    set_plain_state(1, 0);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    draw_model_wire(m);
    // The bottom edge lies in one pixel row; the inside stays dark.
    int lit = 0;
    for (float x = -0.4f; x <= 0.4f; x += 0.05f)
        lit += red_at(x, -0.49f) > 200;
    EXPECT_GE(lit, 15);
    EXPECT_LT(red_at(0, -0.1f), 30);
    EXPECT_LT(red_at(0, 0.3f), 30);
    EXPECT_GT(red_at(0, 0.59f), 200); // the apex
    Coverage c = bright_pixels();
    EXPECT_LT(c.count, 3 * view_size);

    set_plain_state(1, 0);
    glDisable(GL_TEXTURE_2D);
    draw_model(m, nullptr, nullptr, 0);
    EXPECT_GT(red_at(0, -0.1f), 200); // the same model filled
    glEnable(GL_TEXTURE_2D);
}

TEST_F(Models, ReflectionsAddToWhatIsDrawnOnlyOnEnvironmentParts)
{
    use_path(draw_paths[1]);
    Model *m =
        load_written("chrome.jm", {rectangle(-0.7f, -0.2f, -0.3f, 0.2f), rectangle(0.3f, -0.2f, 0.7f, 0.2f, -1, 0.5f)});
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->parts.size(), 2u);
    EXPECT_TRUE(m->environment_mapped);
    set_plain_state(1, 0);
    glClearColor(0, 0, 0.4f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned sky = solid_texture(200, 100, 0);
    glBindTexture(GL_TEXTURE_2D, sky);
    ModelStats before = model_stats;
    draw_model_reflections(m, nullptr, nullptr, 0);
    EXPECT_EQ(model_stats.triangles - before.triangles, 2); // the lit part is not drawn again
    Rgb chrome = pixel(0.5f, 0), plain = pixel(-0.5f, 0);
    // Half the environment's colour added to the blue background.
    EXPECT_NEAR(chrome.r, 100, 4);
    EXPECT_NEAR(chrome.g, 50, 4);
    EXPECT_NEAR(chrome.b, 102, 4);
    EXPECT_NEAR(plain.r, 0, 2);
    EXPECT_NEAR(plain.b, 102, 2);
    // The pass leaves the caller's state as it found it.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    GLboolean depth_writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_TRUE(depth_writes);
    glDeleteTextures(1, &sky);
}

TEST_F(Models, SelfLitPartShinesWithItsOwnColourAndRestoresTheLight)
{
    use_path(draw_paths[0]);
    ModelPart p = rectangle(-0.2f, -0.2f, 0.2f, 0.2f, material_self_lit, 1);
    p.colour[0] = 0.0f, p.colour[1] = 1.0f, p.colour[2] = 0.0f;
    Model *m = load_written("lamp.jm", {p});
    ASSERT_NE(m, nullptr);
    set_plain_state(0, 1);
    draw_model(m, nullptr, nullptr, 0);
    Rgb lamp = pixel(0, 0);
    EXPECT_LT(lamp.r, 30);
    EXPECT_GT(lamp.g, 200);
    float ambient[4];
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    EXPECT_EQ(ambient[1], 0.0f);
}

namespace
{

bool have_game_data()
{
    return std::filesystem::exists(std::string(TRIALTO_BINARY_DIR) + "/zzzz.saf");
}

// Side view of the bike from its right, a little above, looking at the origin.
void set_side_camera()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.1, 0.1, -0.1, 0.1, 0.2, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, -2.5f, -14);
    glRotatef(-90, 0, 1, 0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
}

} // namespace

TEST_F(Models, GeneratedBikeAndRiderDrawWithoutErrors)
{
    if (!have_game_data())
        GTEST_SKIP() << "no generated game data in " << TRIALTO_BINARY_DIR;
    file_list(); // game names resolve through the index
    const BikeModel &b = bike_model_at(0);
    Model *rider = load_model(b.body_model);
    ASSERT_NE(rider, nullptr) << b.body_model;
    for (const ModelPart &p : rider->parts) {
        EXPECT_EQ(p.bone_count, rider_bone_count);
        // Weights of every vertex add up to one, or the rest pose would not be the model.
        for (int v = 0; v < p.vertex_count; v++) {
            float sum = 0;
            for (int i = 0; i < bone_influences; i++)
                sum += p.weights[bone_influences * v + i];
            ASSERT_NEAR(sum, 1, 1e-4) << "vertex " << v;
        }
    }
    // The rest pose in bone form: no turn, each joint where it is.
    BonePose rest[rider_bone_count];
    for (int i = 0; i < rider_bone_count; i++) {
        rest[i] = BonePose{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {}, {}};
        for (int k = 0; k < 3; k++)
            rest[i].centre[k] = rest[i].translation[k] = rider_bone_rest_centres[i][k];
    }

    const char *names[] = {b.frame_model,      b.side_plates_model, b.steering_model,    b.front_plate_model,
                           b.lower_fork_model, b.swingarm_model,    b.front_wheel_model, b.rear_wheel_model,
                           b.head_model,       b.body_fp_model,     b.number_model};
    for (bool program : {false, true}) {
        if (program && !shader_state.built)
            continue;
        SCOPED_TRACE(program ? "lit program" : "fixed function");
        set_plain_state(0.3f, 0.8f);
        set_side_camera();
        select_program(program ? program_lit : program_fixed);
        for (const char *name : names) {
            if (!name || !*name)
                continue;
            Model *m = load_model(name);
            ASSERT_NE(m, nullptr) << name;
            draw_model(m, nullptr, nullptr, 0);
            draw_model_reflections(m, nullptr, nullptr, 0);
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << name;
        }
        draw_model(rider, nullptr, rest, rider_bone_count);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << b.body_model;
        EXPECT_GT(bright_pixels().count, 100);
        select_program(program_fixed);
        glDisable(GL_DEPTH_TEST);
    }
    // Skinned by its rest pose the rider is where the file put him.
    select_program(program_fixed);
    draw_model(rider, nullptr, rest, rider_bone_count);
    for (const ModelPart &p : rider->parts)
        for (size_t i = 0; i < p.positions.size(); i++)
            ASSERT_NEAR(p.positions[i], p.rest_positions[i], 1e-4);
}

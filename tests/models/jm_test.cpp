/*
 * Feeds short model texts to the reader and compares the parts that come out: triangles kept,
 * materials, bone weights, tangents and texel density. Later tests pass parsed parts on, through
 * the text writer and back into the reader, into POV mesh text, or through skinning with hand-made
 * bone poses. The reader's reports are checked through the message log, which outlives a single
 * parse, so a test that must prove silence or a single warning first puts a marker line there.
 */
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

#include "core/messages.h"
#include "render/model.h"

namespace
{

// The vector may be reused from call to call: a parse replaces what it held, and a failed one
// leaves it empty. The name matters for the messages, which quote it.
bool parse(const std::string &text, std::vector<ModelPart> *parts, const char *name = "test.jm")
{
    return parse_jm(text.data(), text.size(), name, parts);
}

std::string newest()
{
    return message_line(0);
}

// A unit square in the x-y plane with u along x, v along y, as two triangles.
const char *square_v1 = "JM1\n"
                        "4 0 0.5 0.5 0.5 4 2\n"
                        "0 0 0  0 0 1  0 0\n"
                        "1 0 0  0 0 1  1 0\n"
                        "1 1 0  0 0 1  1 1\n"
                        "0 1 0  0 0 1  0 1\n"
                        "0 1 2\n0 2 3\n";

} // namespace

// A text without a JM line is version 0: the vertex and triangle counts come first and no material
// line follows, so mode 0 and opacity 1 are defaults. Three vertices allow the indices 0 to 2;
// triangle 0 1 3 points one past the end and is counted like a degenerate one.
TEST(JmRead, VersionZeroDropsATriangleNamingVertexVAndCountsIt)
{
    show_message("marker");
    std::vector<ModelPart> parts;
    ASSERT_TRUE(parse("3 2\n"
                      "0 0 0 0 0 1 0 0\n"
                      "1 0 0 0 0 1 1 0\n"
                      "0 1 0 0 0 1 0 1\n"
                      "0 1 2\n"
                      "0 1 3\n",
                      &parts, "@v0.jm"));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].triangle_count, 1);
    EXPECT_EQ(parts[0].vertex_count, 3);
    EXPECT_EQ(parts[0].bone_count, 0);
    EXPECT_FLOAT_EQ(parts[0].mode, 0);
    EXPECT_FLOAT_EQ(parts[0].colour[3], 1);
    EXPECT_EQ(newest(), "1 degenerate triangles deleted in @v0.jm");
}

// With vertices at (0,0), (1,0), (2,0) and (0,1), triangle 0 1 2 has no area, 0 0 3 uses a corner
// twice and -1 1 3 has an index below the range. One message gives the total for these three.
TEST(JmRead, DegenerateTrianglesAreRemovedAcrossTheFile)
{
    std::vector<ModelPart> parts;
    // Collinear, repeated-vertex and negative-index triangles; one good one.
    ASSERT_TRUE(parse("JM1\n"
                      "0 1 1 1 1 4 4\n"
                      "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 0 0\n2 0 0 0 0 1 0 0\n0 1 0 0 0 1 0 0\n"
                      "0 1 2\n0 0 3\n-1 1 3\n0 1 3\n",
                      &parts));
    EXPECT_EQ(parts[0].triangle_count, 1);
    EXPECT_EQ(newest(), "3 degenerate triangles deleted in test.jm");
    show_message("marker");
    ASSERT_TRUE(parse(square_v1, &parts));
    EXPECT_EQ(newest(), "marker"); // nothing removed, nothing said
}

// A part header holds the mode, a second number, three colour values and the vertex and triangle
// counts. The second number becomes the opacity in colour[3] for modes -1 and -2, but with mode 2
// the opacity stays 1 although the header says 0.6. A v of 0.25 is stored as 1 - 0.25 = 0.75.
TEST(JmRead, PartHeaderSetsTheMaterialAndVIsFlipped)
{
    std::vector<ModelPart> parts;
    std::string text = "JM1\n"
                       "-1 0.3 0.1 0.2 0.4 3 1\n0 0 0 0 0 1 0 0.25\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n"
                       "-2 0.6 0.7 0.8 0.9 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n"
                       "2 0.6 0.7 0.8 0.9 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";
    ASSERT_TRUE(parse(text, &parts));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_FLOAT_EQ(parts[0].mode, material_environment);
    EXPECT_FLOAT_EQ(parts[0].reflectivity, 0.3f);
    EXPECT_FLOAT_EQ(parts[0].colour[3], 0.3f);
    EXPECT_FLOAT_EQ(parts[0].texcoords[1], 0.75f);
    EXPECT_FLOAT_EQ(parts[1].mode, material_self_lit);
    EXPECT_FLOAT_EQ(parts[1].colour[0], 0.7f);
    EXPECT_FLOAT_EQ(parts[1].colour[3], 0.6f);
    EXPECT_FLOAT_EQ(parts[2].colour[3], 1);
    EXPECT_FLOAT_EQ(parts[2].colour[2], 0.9f);
}

// The third part stops after seven of the eight numbers its first vertex needs; the two complete
// parts before it are kept and the parse still succeeds.
TEST(JmRead, AMalformedLaterPartEndsTheListAMalformedFirstPartFails)
{
    std::vector<ModelPart> parts;
    std::string good = "0 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";
    EXPECT_TRUE(parse("JM1\n" + good + good + "0 1 1 1 1 3 1\n0 0 0 0 0 1 0\n", &parts));
    EXPECT_EQ(parts.size(), 2u);
    // The vector holds two parts from the call above, which the failure has to clear. The good
    // part after the broken one is not picked up.
    EXPECT_FALSE(parse("JM1\n0 1 1 1 1 3 1\n0 0 0 x\n" + good, &parts));
    EXPECT_TRUE(parts.empty());
}

TEST(JmRead, RefusesBadHeadersAndInput)
{
    const char *cases[] = {
        "",                                          // nothing
        "JM3\n0 1 1 1 1 0 0\n",                      // unknown version
        "JMx\n",                                     // no version number
        "JM2\n-4 skel\n0 1 1 1 1 0 0\n",             // negative bone count
        "JM1\n",                                     // no part
        "3 1\n0 0 0 0 0 1 0 0\n",                    // version 0 ends early
        "2 0\n0 0 0 nan 0 1 0 0\n1 0 0 0 0 1 0 0\n", // not finite
        "JM1\n0 1 1 1 1 -3 1\n",                     // negative count
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        std::vector<ModelPart> parts;
        EXPECT_FALSE(parse(text, &parts));
    }
}

// The counts promise far more than the texts hold, so memory and time must follow the text and not
// the header. 2147483647 is the largest 32-bit int, and multiplying it by the numbers per vertex
// overflows; the count in the last text does not even fit in 64 bits.
TEST(JmRead, AbsurdCountsCostOnlyWhatTheFileHolds)
{
    std::vector<ModelPart> parts;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(parse("JM1\n0 1 1 1 1 16000000 16000000\n0 0 0 0 0 1 0 0\n", &parts));
    EXPECT_FALSE(parse("JM1\n0 1 1 1 1 2147483647 2147483647\n", &parts));
    EXPECT_FALSE(parse("JM2\n2147483647 rider\n0 1 1 1 1 1 0\n0 0 0 0 0 1 0 0 1 2 3\n", &parts));
    EXPECT_FALSE(parse("99999999999999999999 3\n", &parts));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A vertex keeps at most four influences, scaled to add up to 1. The first vertex loses the 0.1 on
// bone 0; the rest sum to 0.5 + 0.2 + 0.4 + 0.3 = 1.4, so bone 1 ends at 0.5 / 1.4, about 0.357.
// The third vertex's lone weight of 2 becomes 2 / 2 = 1.
TEST(JmWeights, FiveWeightsKeepTheFourLargestAndWarnOncePerPart)
{
    std::vector<ModelPart> parts;
    show_message("marker");
    ASSERT_TRUE(parse("JM2\n5 rider\n"
                      "0 1 1 1 1 3 1\n"
                      "0 0 0 0 0 1 0 0  0.1 0.5 0.2 0.4 0.3\n"
                      "1 0 0 0 0 1 1 0  0.3 0.1 0.2 0.4 0.5\n"
                      "0 1 0 0 0 1 0 1  0 0 2 0 0\n"
                      "0 1 2\n",
                      &parts, "five.jm"));
    EXPECT_EQ(newest(), "Warning: vertex with more than 4 bone influences in 'five.jm'");
    EXPECT_EQ(std::string(message_line(1)), "marker"); // once for the two vertices
    const ModelPart &p = parts[0];
    EXPECT_EQ(p.bone_count, 5);
    float sum = 0;
    for (int i = 0; i < 4; i++) {
        EXPECT_NE(p.bones[i], 0) << "the weight 0.1 of bone 0 is the one dropped";
        sum += p.weights[i];
        // Looks up which bone the slot holds, so the test does not depend on the order in which
        // the four influences are stored.
        for (int b = 1; b < 5; b++)
            if (p.bones[i] == b) {
                EXPECT_NEAR(p.weights[i], (b == 1 ? 0.5f : b == 2 ? 0.2f : b == 3 ? 0.4f : 0.3f) / 1.4f, 1e-6);
            }
    }
    EXPECT_NEAR(sum, 1, 1e-6);
    // The second vertex drops bone 1 (0.1); the third has one influence of weight 1.
    for (int i = 4; i < 8; i++)
        EXPECT_NE(p.bones[i], 1);
    float third = 0;
    for (int i = 8; i < 12; i++)
        third += p.bones[i] == 2 ? p.weights[i] : 0;
    EXPECT_FLOAT_EQ(third, 1);
    EXPECT_EQ(p.rest_positions, p.positions);
}

// A vertex without a positive weight has no sum to scale by, so it is bound fully to bone 0 and
// its four slots name that bone. The -1 on the second vertex counts as no influence.
TEST(JmWeights, AllZeroWeightsBindToBoneZero)
{
    std::vector<ModelPart> parts;
    ASSERT_TRUE(parse("JM2\n3 rider\n0 1 1 1 1 3 1\n"
                      "0 0 0 0 0 1 0 0  0 0 0\n"
                      "1 0 0 0 0 1 1 0  0 -1 0\n"
                      "0 1 0 0 0 1 0 1  0 1 0\n"
                      "0 1 2\n",
                      &parts));
    for (int v = 0; v < 2; v++) {
        float on_zero = 0;
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(parts[0].bones[4 * v + i], 0);
            on_zero += parts[0].weights[4 * v + i];
        }
        EXPECT_FLOAT_EQ(on_zero, 1);
    }
}

// The tangent points where u grows. On the square u runs with x, giving +1; in the mirrored
// triangle u falls from 1 at x = 0 to 0 at x = 2, giving -1.
TEST(JmGeometry, TangentsFollowIncreasingU)
{
    std::vector<ModelPart> parts;
    ASSERT_TRUE(parse(square_v1, &parts));
    for (int v = 0; v < 4; v++) {
        EXPECT_NEAR(parts[0].tangents[3 * v], 1, 1e-6);
        EXPECT_NEAR(parts[0].tangents[3 * v + 1], 0, 1e-6);
    }
    // Mirrored u: the tangent turns round.
    ASSERT_TRUE(parse("JM1\n0 1 1 1 1 3 1\n0 0 0 0 0 1 1 0\n2 0 0 0 0 1 0 0\n0 2 0 0 0 1 1 1\n0 1 2\n", &parts));
    EXPECT_NEAR(parts[0].tangents[0], -1, 1e-6);
    // No texture area: no tangent, and no NaN either.
    ASSERT_TRUE(parse("JM1\n0 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n2 0 0 0 0 1 0 0\n0 2 0 0 0 1 0 0\n0 1 2\n", &parts));
    // Comparing with 0 also catches NaN, which a division by the zero texture area would produce
    // and which equals nothing.
    for (float t : parts[0].tangents)
        EXPECT_EQ(t, 0);
}

// Density is the steepest change of u and of v per foot along an edge. The first part alone has 1
// / 2 = 0.5 for u and 0.5 / 2 = 0.25 for v. The second has 3 / 5 = 0.6 for v, while its 0.01 ft
// edge would give 9 / 0.01 = 900 for u if it counted. Part 0 takes the larger of its own value and
// the later one, hence 0.5 and 0.6.
TEST(JmGeometry, TexelDensityCoversThisAndLaterPartsAndSkipsShortEdges)
{
    std::vector<ModelPart> parts;
    ASSERT_TRUE(parse("JM1\n"
                      // 2 ft edges, u changes by 1 along x: 0.5 per foot
                      "0 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n2 0 0 0 0 1 1 0\n0 2 0 0 0 1 0 0.5\n0 1 2\n"
                      // a tiny triangle whose steep mapping must not count, and 5 ft edges with dv 3
                      "0 1 1 1 1 4 2\n0 0 0 0 0 1 0 0\n0.01 0 0 0 0 1 9 0\n0 0.01 0 0 0 1 0 0\n"
                      "0 0 5 0 0 1 0 3\n0 1 2\n0 2 3\n",
                      &parts));
    EXPECT_NEAR(parts[1].texel_density[0], 0, 1e-6);
    EXPECT_NEAR(parts[1].texel_density[1], 0.6f, 1e-4);
    EXPECT_NEAR(parts[0].texel_density[0], 0.5f, 1e-6);
    EXPECT_NEAR(parts[0].texel_density[1], 0.6f, 1e-4);
}

TEST(JmWrite, WriteThenReadGivesTheSameParts)
{
    std::vector<ModelPart> parts;
    ASSERT_TRUE(parse("JM1\n"
                      "-1 0.25 0.1 0.2 0.3 3 1\n0.125 -2.5 3 0 0 1 0.1 0.2\n1 0 0 0 1 0 1 0\n0 1 0 1 0 0 0 1\n0 1 2\n"
                      "3 1 0.7 0.8 0.9 4 2\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n1 1 0 0 0 1 1 1\n0 1 0 0 0 1 0 1\n"
                      "0 1 2\n0 2 3\n",
                      &parts));
    std::vector<ModelPart> again;
    std::string text = jm_text(parts);
    ASSERT_TRUE(parse(text, &again)) << text;
    ASSERT_EQ(again.size(), parts.size());
    for (size_t i = 0; i < parts.size(); i++) {
        EXPECT_EQ(again[i].mode, parts[i].mode);
        EXPECT_EQ(again[i].reflectivity, parts[i].reflectivity);
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(again[i].colour[c], parts[i].colour[c]);
        EXPECT_EQ(again[i].positions, parts[i].positions);
        EXPECT_EQ(again[i].normals, parts[i].normals);
        EXPECT_EQ(again[i].texcoords, parts[i].texcoords);
        EXPECT_EQ(again[i].triangles, parts[i].triangles);
    }
}

TEST(JmWrite, SkinnedRoundTripKeepsWeightsAndBones)
{
    std::vector<ModelPart> parts;
    ASSERT_TRUE(parse("JM2\n3 rider\n0 1 1 1 1 3 1\n"
                      "0 0 0 0 0 1 0 0  0.25 0.75 0\n"
                      "1 0 0 0 0 1 1 0  0 0 2\n"
                      "0 1 0 0 0 1 0 1  1 1 1\n"
                      "0 1 2\n",
                      &parts));
    std::string text = jm_text(parts, "rider");
    EXPECT_EQ(text.rfind("JM2\n3 rider\n", 0), 0u);
    std::vector<ModelPart> again;
    ASSERT_TRUE(parse(text, &again));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].bone_count, 3);
    for (int v = 0; v < 3; v++) {
        // Sums by bone, since the order of the slots may change on the way. Unused slots add 0,
        // but their bone number still serves as an index here and must lie in 0 to 2.
        float before[3] = {}, after[3] = {};
        for (int i = 0; i < 4; i++) {
            before[parts[0].bones[4 * v + i]] += parts[0].weights[4 * v + i];
            after[again[0].bones[4 * v + i]] += again[0].weights[4 * v + i];
        }
        for (int b = 0; b < 3; b++)
            EXPECT_NEAR(after[b], before[b], 1e-6);
    }
}

// The uv values show the stored, flipped v, so a v of 0 in the file appears as 1. A single part
// stands bare; two are wrapped in a union with their blocks unchanged.
TEST(PovMesh, WritesMesh2BlocksAndAUnionForSeveralParts)
{
    Model model{};
    ASSERT_TRUE(parse("JM1\n0 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n", &model.parts));
    std::string one = pov_mesh_text(model);
    EXPECT_EQ(one, "mesh2 {\n"
                   "\tvertex_vectors {\n\t\t3\n"
                   "\t\t<0.000000,0.000000,0.000000>,\n\t\t<1.000000,0.000000,0.000000>,\n"
                   "\t\t<0.000000,1.000000,0.000000>\n\t}\n"
                   "\tnormal_vectors {\n\t\t3\n"
                   "\t\t<0.000000,0.000000,1.000000>,\n\t\t<0.000000,0.000000,1.000000>,\n"
                   "\t\t<0.000000,0.000000,1.000000>\n\t}\n"
                   "\tuv_vectors {\n\t\t3\n"
                   "\t\t<0.000000,1.000000>,\n\t\t<1.000000,1.000000>,\n\t\t<0.000000,0.000000>\n\t}\n"
                   "\tface_indices {\n\t\t1\n\t\t<0,1,2>\n\t}\n"
                   "}\n");
    model.parts.push_back(model.parts[0]);
    EXPECT_EQ(pov_mesh_text(model), "union {\n" + one + one + "}\n");
}

// For each bone a vertex goes to R(v - centre) + position, and the results are mixed by weight.
// The rows of R are the images of the axes, so bone 0 sends x to (0,1,0). For the third vertex
// (0,0,1) - (1,0,0) = (-1,0,1) turns into (0,-1,1), and adding (1,0,2) gives (1,-1,3).
TEST(Skinning, MovesVerticesByTheirWeightedBones)
{
    std::vector<ModelPart> parts;
    ASSERT_TRUE(parse("JM2\n2 rider\n0 1 1 1 1 3 1\n"
                      "1 0 0 1 0 0 0 0  1 0\n"
                      "0 1 0 0 1 0 1 0  0 1\n"
                      "0 0 1 0 0 1 0 1  1 1\n"
                      "0 1 2\n",
                      &parts));
    // Bone 0 turns a quarter about z around (1, 0, 0) and lifts by 2; bone 1 only shifts by +x.
    BonePose bones[2] = {
        {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {1, 0, 2}, {1, 0, 0}},
        {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1, 1, 0}, {0, 0, 0}},
    };
    skin_part(&parts[0], bones, 2);
    const float *p = parts[0].positions.data();
    EXPECT_NEAR(p[0], 1, 1e-6); // the centre itself only translates
    EXPECT_NEAR(p[2], 2, 1e-6);
    EXPECT_NEAR(p[1], 0, 1e-6);
    EXPECT_NEAR(p[3], 1, 1e-6); // bone 1: (0,1,0) + (1,1,0)
    EXPECT_NEAR(p[4], 2, 1e-6);
    // Half and half: bone 0 takes (0,0,1) to (1,-1,3); bone 1 to (1,1,1).
    EXPECT_NEAR(p[6], 1, 1e-6);
    EXPECT_NEAR(p[7], 0, 1e-6);
    EXPECT_NEAR(p[8], 2, 1e-6);
    // Normals turn with the rotation only.
    EXPECT_NEAR(parts[0].normals[0], 0, 1e-6);
    EXPECT_NEAR(parts[0].normals[1], 1, 1e-6);
    // Bones the caller does not pose leave their vertices at rest.
    skin_part(&parts[0], bones, 1);
    // The second vertex hangs on bone 1, which is no longer posed. Its y goes back from 2 to 1, so
    // skinning starts from the rest positions and does not build on the last result.
    EXPECT_NEAR(parts[0].positions[4], 1, 1e-6);
}

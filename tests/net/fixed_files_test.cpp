// The client's own check before it contacts a server: with edited stock
// collision shapes in the home directory it gives up with "Fixed file
// mismatch" and never opens a socket.
#include <gtest/gtest.h>

#include "core/data_tree.h"
#include "net/client.h"

TEST(FixedFiles, AClientWithAnEditedFrameShapeGivesUpBeforeConnecting)
{
    if (!std::filesystem::exists(TRIALTO_BINARY_DIR "/zzzz.saf"))
        GTEST_SKIP() << "build the game_data target first";
    DataTree tree;
    setenv("QZ_HOME", TRIALTO_BINARY_DIR, 1); // the generated data, the home stays the tree's
    reset_data_roots();
    ASSERT_TRUE(fixed_files_stock()) << "the shipped shapes must pass";
    uint8_t stock[hash_bytes];
    fixed_files_digest(stock);

    DataTree::write(tree.home / "generic_frame.shp", "1\n0 0 0 5 1 2500 100\n"); // a frame five feet wide
    free_index();
    reset_data_roots();
    uint8_t edited[hash_bytes];
    fixed_files_digest(edited);
    EXPECT_NE(memcmp(stock, edited, hash_bytes), 0) << "the home's copy must count";

    std::vector<std::string> shown;
    reset_connection();
    connection.hooks = {};
    connection.hooks.show = [&](const std::string &line) { shown.push_back(line); };
    connect_to_server("127.0.0.1:9");
    network_step();
    network_step(); // given up: no second try
    EXPECT_EQ(shown, std::vector<std::string>{"Fixed file mismatch\n"});
    EXPECT_LT(connection.socket, 0);
    EXPECT_TRUE(connection.target.empty());
    connection.hooks = {};
    setenv("QZ_HOME", tree.game.c_str(), 1);
    free_index();
}

// A demo that cannot be played says which file and why, instead of leaving
// the player at the menu wondering.
#include <gtest/gtest.h>

#include "core/app.h"
#include "core/data_tree.h"
#include "core/messages.h"
#include "race/race.h"
#include "replay/demo.h"

TEST(DemoUnplayable, TheMessageNamesTheFileAndWhy)
{
    DataTree tree;
    DataTree::write(tree.dir / "empty.qzdemo", std::string());
    DataTree::write(tree.dir / "junk.qzdemo", std::string("this is a shopping list\n"));
    // Stops after three fields with no newline. It expects the same reason as the plain text
    // above, so a header cut short is not told apart from a foreign file.
    DataTree::write(tree.dir / "cut.qzdemo", std::string("QZ06 2 100"));
    struct Case {
        std::string file;
        std::string why;
    } cases[] = {
        {(tree.dir / "missing.qzdemo").string(), "there is no such file"},
        {(tree.dir / "empty.qzdemo").string(), "the file is empty"},
        {(tree.dir / "junk.qzdemo").string(), "it is not a demo, or its header is damaged"},
        {(tree.dir / "cut.qzdemo").string(), "it is not a demo, or its header is damaged"},
    };
    init_replay();
    for (const Case &c : cases) {
        clear_messages();
        demo_playback_choice = c.file;
        EXPECT_EQ(open_race_demos(true), "") << c.file;
        EXPECT_EQ(std::string(message_line(0)), "Can't play demo '" + c.file + "': " + c.why);
    }
    // The choice is a global that outlives the test and would go on naming cut.qzdemo.
    demo_playback_choice.clear();
    race_seams = {};
}

// Commands that read and write files: bike setups, key-camera paths, the file
// sent to the server, the file listing, the demo's new name and the track's
// information file.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "console_fixture.h"
#include "core/datafile.h"
#include "render/console_game.h"
#include "replay/demo.h"
#include "sim/bike.h"
#include "sim/world.h"
#include "track/track_load.h"

namespace fs = std::filesystem;

namespace
{
// Runs the console commands on a temporary tree, with the environment pointing the user's folder
// and the game's folder into it.
class ConsoleFiles : public ConsoleTest
{
  protected:
    // home is the Trialto folder below XDG_DATA_HOME, where the commands keep their files. SetUp
    // creates only game; write or the commands themselves make home when it is needed.
    fs::path dir, home, game;

    void SetUp() override
    {
        ConsoleTest::SetUp();
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/trialto_console_XXXXXX";
        dir = mkdtemp(pattern);
        home = dir / "xdg" / "Trialto";
        game = dir / "game";
        fs::create_directories(game);
        setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
        setenv("HOLM_LOGFILE", (dir / "log.txt").c_str(), 1);
        setenv("QZ_HOME", game.c_str(), 1);
        // Comes after the variables are set, so that folders found for an earlier test are not
        // used again.
        reset_data_roots();
    }
    void TearDown() override
    {
        ConsoleTest::TearDown();
        free_index();
        reset_data_roots();
        unsetenv("QZ_HOME");
        // With an error code remove_all reports a failure instead of throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Makes the folders above the file first. The stream is a temporary, so the text is written
    // out and closed before a command reads it.
    static void write(const fs::path &path, const std::string &text)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file that can't be opened gives an empty string.
    static std::string read(const fs::path &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

KeyFrame key(float x, int tick)
{
    KeyFrame k{{x, 2, -3}, {0, 0.6f, 0, 0.8f}, 90, tick};
    return k;
}
} // namespace

TEST_F(ConsoleFiles, SetupsRoundTripThroughTheirFiles)
{
    // The player's bike, standing still in slot 0, and the graphics lists
    // empty until a read setup fills them for its bike.
    create_physics_world();
    // The bike needs the physics world made just before it; at the end the two are destroyed in
    // reverse order.
    Bike *bike = create_bike("450sxf(2018)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    race.slots[0].bike = bike;
    race.local_slot = 0;
    menu.lists = MenuLists{};
    auto lists_rebuilt = [] { return menu.lists.rider_graphics.target != nullptr; };

    // Stays valid when settings is reset below, because that assigns into the same object; s then
    // shows the fresh values.
    BikeSetup &s = settings.setup;
    set_text(s.name, "Rider One");
    set_text(s.number, "42");
    set_number(s.stability, 40);
    apply_stability_preset(40);
    set_number(s.leveling, 3); // saved after stability, so it wins over the preset
    set_number(s.fork_spring_rate_adjustment, 70);
    select_choice(s.arcade, "No");
    // The blanks around the name are dropped, so the file is called just "mine".
    EXPECT_EQ(run("/writesetup   mine  "), (Lines{"Setup written"}));
    std::string file = read(home / "setups" / "mine");
    EXPECT_EQ(file.rfind("bike=", 0), 0u);

    // Wipes the settings so that the values checked below can only have come from the file.
    settings = Settings{};
    EXPECT_EQ(run("/readsetup mine"), (Lines{"Setup updated"}));
    EXPECT_EQ(s.name.value, "Rider One");
    EXPECT_EQ(s.number.value, "42");
    EXPECT_EQ(s.stability.value, 40);
    EXPECT_EQ(s.leveling.value, 3);
    EXPECT_EQ(s.fork_spring_rate_adjustment.value, 70);
    EXPECT_EQ(choice_text(s.arcade), "No");
    EXPECT_TRUE(lists_rebuilt());
    EXPECT_TRUE(connection.rider_info_changed) << "the server hears of the new rider";
    EXPECT_FLOAT_EQ(bike->stability.leveling, 3) << "applied to the player's bike";

    // A missing file still marks the rider and applies the setup as it stands.
    menu.lists = MenuLists{};
    connection.rider_info_changed = false;
    // The bike still has 3 from the file, so finding 5 on it afterwards proves the setup was
    // applied although the reading failed. The 6 below does the same for an empty name.
    set_number(s.leveling, 5);
    EXPECT_EQ(run("/readsetup nothere"), (Lines{"Error reading setup"}));
    EXPECT_FALSE(lists_rebuilt());
    EXPECT_TRUE(connection.rider_info_changed);
    EXPECT_FLOAT_EQ(bike->stability.leveling, 5);
    connection.rider_info_changed = false;
    set_number(s.leveling, 6);
    EXPECT_EQ(run("/readsetup   "), (Lines{"Error reading setup"}));
    EXPECT_TRUE(connection.rider_info_changed);
    EXPECT_FLOAT_EQ(bike->stability.leveling, 6);
    // The file holds a leveling of 3, so the bike keeping its 6 shows that it was left alone while
    // slot 5 is viewed.
    app.viewed_slot = 5; // another rider's bike is not touched
    run("/readsetup mine");
    EXPECT_FLOAT_EQ(bike->stability.leveling, 6);
    // The slot must let go of the bike before it is destroyed.
    race.slots[0].bike = nullptr;
    race.local_slot = no_slot;
    destroy_bike(bike);
    destroy_physics_world();

    EXPECT_EQ(run("/writesetup"), (Lines{"Error writing setup"}));
}

TEST_F(ConsoleFiles, KeyCameraPathsRoundTripAndABadLineEndsTheReading)
{
    add_key_frame(key(1, 0));
    add_key_frame(key(2, 128));
    EXPECT_EQ(run("/writekeys path"), (Lines{"Camera keys saved"}));
    std::string text = read(home / "keycam" / "path");
    // Compares the first line with its newline: three numbers of position and four of rotation
    // with four decimals, the angle with two, and the tick as a whole number.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "1.0000 2.0000 -3.0000 0.0000 0.6000 0.0000 0.8000 90.00 0\n");

    run("/clearkeys");
    EXPECT_EQ(run("/readkeys path"), (Lines{"Camera keys updated"}));
    ASSERT_EQ(console.keys.size(), 2u);
    EXPECT_EQ(console.keys[1].tick, 128);
    EXPECT_FLOAT_EQ(console.keys[1].position[0], 2);
    EXPECT_FLOAT_EQ(console.keys[1].rotation[3], 0.8f);

    // The third line has eight numbers instead of nine. Reading ends there with an error, the two
    // keys before it are kept and the good fourth line is never reached.
    write(home / "keycam" / "short", "0 0 0 0 0 0 1 90 0\n1 0 0 0 0 0 1 90 64\n2 0 0 0 0 0 1 90\n3 0 0 0 0 0 1 90 9\n");
    EXPECT_EQ(run("/readkeys short"), (Lines{"Error reading camera keys"}));
    ASSERT_EQ(console.keys.size(), 2u);
    // 64 and not the earlier 128, so the keys read replaced the old ones.
    EXPECT_EQ(console.keys[1].tick, 64);

    EXPECT_EQ(run("/readkeys missing"), (Lines{"Error reading camera keys"}));
    EXPECT_EQ(console.keys.size(), 2u); // a file that is not there changes nothing
    EXPECT_EQ(run("/readkeys"), (Lines{"Error reading camera keys"}));
    EXPECT_EQ(run("/writekeys  "), (Lines{"Error saving camera keys"}));
}

TEST_F(ConsoleFiles, SendFileChecksTheNameAndNeedsAConnection)
{
    write(home / "outgoing" / "notes.txt", "hello");
    write(home / "outgoing" / "more_notes.txt", "hello");

    // A dash and a slash are refused, and so is a dot at the start, although a dot is allowed
    // further on.
    const Lines bad_name = {"Filename may only contain alphanumeric characters, '_' or '.'"};
    EXPECT_EQ(run("/sendfile my-notes.txt"), bad_name);
    EXPECT_EQ(run("/sendfile ../x"), bad_name);
    EXPECT_EQ(run("/sendfile .."), bad_name);
    EXPECT_EQ(run("/sendfile .hidden"), bad_name);
    // All letters are allowed ones, so only the length can be the reason.
    EXPECT_EQ(run(("/sendfile " + std::string(1100, 'a')).c_str()), (Lines{"Filename too long"}));
    EXPECT_EQ(run("/sendfile"), (Lines{"Can't open file"}));
    // Without a blank the name runs into the command word, and the line is not handled.
    run("/sendfilenotes.txt", false);
    EXPECT_EQ(run("/sendfile notes.txt"), (Lines{"Not connected to server"}));
    EXPECT_EQ(console.sending.file, nullptr);
    EXPECT_TRUE(sent(item_command).empty());

    join_server();
    EXPECT_EQ(run(" /sendfile notes.txt"), Lines{}); // a command only at the start: this is chat
    console.last_chat = -1e9;
    EXPECT_EQ(run("/ sendfile   notes.txt"), (Lines{"Sending file"}));
    EXPECT_NE(console.sending.file, nullptr);
    EXPECT_EQ(console.sending.closing_line, "namefile notes.txt");
    // Only one transfer runs at a time, so a new one first stops the one still open.
    EXPECT_EQ(run("/sendfile more_notes.txt"), (Lines{"Stopping previous transfer", "Sending file"}));
    EXPECT_EQ(console.sending.closing_line, "namefile more_notes.txt");
    // One announcement for each transfer that started; the refused attempts before joining sent
    // none.
    EXPECT_EQ(sent(item_command), (Lines{"sendfile", "sendfile"}));
    // The old transfer is stopped even though the new file can't be opened, so no file is left
    // open.
    EXPECT_EQ(run("/sendfile gone.txt"), (Lines{"Stopping previous transfer", "Can't open file"}));
    EXPECT_EQ(console.sending.file, nullptr);
}

TEST_F(ConsoleFiles, ListFilesFiltersWithoutRegardToCase)
{
    write(game / "Pic.PNG", "x");
    write(game / "tracks" / "photo.png", "x");
    write(game / "readme.txt", "x");
    Lines all = run("/listfiles");
    // Without a filter each entry of the index gives one line; the three files written above must
    // be among them at least.
    EXPECT_EQ((int)all.size(), index_entry_count());
    EXPECT_GE(all.size(), 3u);
    // The filter in capitals finds Pic.PNG and also photo.png in its subfolder, but not
    // readme.txt.
    Lines pictures = run("/listfiles .PNG");
    ASSERT_EQ(pictures.size(), 2u);
    for (const std::string &line : pictures) {
        std::string lower = line;
        // The cast matters because tolower is undefined for negative values, which a plain char
        // can hold.
        for (char &c : lower)
            c = (char)std::tolower((unsigned char)c);
        EXPECT_NE(lower.find(".png"), std::string::npos) << line;
    }
    EXPECT_EQ(run("/listfiles nomatch"), Lines{});
}

TEST_F(ConsoleFiles, DemoNameAndBackupsGoToTheRecording)
{
    EXPECT_EQ(run("/namedemo best"), (Lines{"Not currently recording a demo"}));
    // An open file is what makes the command see a recording in progress, so the test opens one
    // itself and later closes and clears it.
    demo_recording.file = open_data((dir / "recording").c_str(), "wb");
    ASSERT_NE(demo_recording.file, nullptr);
    // Only the first word becomes the name, and the ending is added to it.
    EXPECT_EQ(run("/namedemo   best_run  trailing words"), (Lines{"Demo name updated"}));
    EXPECT_EQ(demo_recording.new_name, "best_run.qzdemo");
    // Here the name may follow the command directly, and an ending already there is not added
    // again.
    run("/namedemoheat2.qzdemo");
    EXPECT_EQ(demo_recording.new_name, "heat2.qzdemo");
    // With the 7 characters of .qzdemo this would come to 1024; it is refused and the earlier name
    // stays.
    EXPECT_EQ(run(("/namedemo " + std::string(1017, 'n')).c_str()), (Lines{"Name too long"}));
    EXPECT_EQ(demo_recording.new_name, "heat2.qzdemo");
    close_data(demo_recording.file);
    demo_recording.file = nullptr;
    demo_recording.new_name.clear();

    EXPECT_EQ(run("/demobackups 3"), (Lines{"Now keeping 3 demo backups"}));
    EXPECT_EQ(run("/demobackups many"), (Lines{"Now keeping 3 demo backups"}));
    EXPECT_EQ(settings.demo_backups, 3);
}

TEST_F(ConsoleFiles, TrackInfoIsSavedForTheLoadedTrack)
{
    EXPECT_EQ(run("/savetrackinfo"), Lines{}); // no track: nothing
    // The rest needs the built game archive; without it the test is skipped after the check with
    // no track.
    if (!fs::exists(std::string(TRIALTO_BINARY_DIR) + "/zzzz.saf"))
        GTEST_SKIP() << "game data not built";
    // Only the game's folder changes to the build directory; XDG_DATA_HOME stays, so the saved
    // file still lands in the temporary home.
    setenv("QZ_HOME", TRIALTO_BINARY_DIR, 1);
    reset_data_roots();
    file_list();
    ASSERT_TRUE(load_track("zaroviruru"));
    EXPECT_EQ(run("/savetrackinfo"), (Lines{"Track info saved to zaroviruru.trackinfo"}));
    std::string text = read(home / "zaroviruru.trackinfo");
    // Compared before unload_track, since the text is made from the track that is loaded.
    EXPECT_EQ(text, track_info_text());
    unload_track();
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
    EXPECT_EQ(text.rfind("dir=zaroviruru\n", 0), 0u);
    size_t hash = text.find("hash=");
    ASSERT_NE(hash, std::string::npos);
    // 5 characters for "hash=", 40 for the hash and 1 for the newline, so the hash must be the
    // last line.
    EXPECT_EQ(text.size() - hash, 5u + 40u + 1u);
}

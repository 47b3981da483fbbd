/*
 * Checks the data layer from the outside: where the roots lie, which file or archive member wins a
 * name, and how streams read, write, decompress and scan. Tests that touch the disk start from a
 * DataTree, which supplies a home and a game directory, put files there and then open names
 * beginning with '@', which are looked up in those roots. Tests that store archives call
 * file_list() after writing them and before opening a member. The stream and scanner tests need no
 * tree and run over text held in memory.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <zlib.h>

#include "core/archive.h"
#include "core/archive_writer.h"
#include "core/datafile.h"
#include "core/gzip.h"
#include "data_tree.h"
#include "platform/platform.h"

namespace
{
std::vector<uint8_t> bytes(const std::string &s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Window bits of -15 make zlib emit bare deflate data with no header or trailer, so HeaderVariants
// can put gzip headers of its own in front.
std::vector<uint8_t> raw_deflate(const std::string &text)
{
    // The zeroed struct matters: deflateInit2 reads the allocator fields, and null there selects
    // zlib's default allocators.
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The buffer is at least deflateBound() bytes, so the one Z_FINISH call can complete the
    // stream without a loop.
    std::vector<uint8_t> out(deflateBound(&z, text.size()) + 16);
    z.next_in = (Bytef *)text.data();
    z.avail_in = (uInt)text.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string open_and_read(const char *name)
{
    DataStream *s = open_data(name, "rb");
    if (!s)
        return "<none>";
    std::string text = read_all(s);
    close_data(s);
    return text;
}

// The list ends with a null pointer, and the comparison is case-sensitive, so the spelling must
// match the listed one.
bool listed(const char *name)
{
    for (const char *const *p = file_list(); *p; p++)
        if (strcmp(*p, name) == 0)
            return true;
    return false;
}
} // namespace

// The home root has index 0 and the game root index 1. Each ends in a slash, and the first index
// past the end gives null.
TEST(DataRoots, HomeFromXdgAndGameFromQzHome)
{
    DataTree t;
    EXPECT_EQ(root_count(), 2);
    EXPECT_EQ(std::string(roots(0)), t.home.string() + "/");
    EXPECT_EQ(std::string(roots(1)), t.game.string() + "/");
    EXPECT_EQ(roots(2), nullptr);
}

TEST(DataRoots, WithoutQzHomeTheExecutableDirectoryIsTheGameRoot)
{
    DataTree t;
    unsetenv("QZ_HOME");
    // The reset follows the change to the environment, so that the roots asked for next come from
    // the new settings.
    reset_data_roots();
    EXPECT_EQ(std::string(roots(1)), std::string(executable_directory()));
    EXPECT_EQ(root_count(), 2);
}

TEST(DataRoots, SeparatorsAreNormalised)
{
    DataTree t;
    // The literal holds two backslashes, "sub" and two slashes. Backslashes count as separators
    // and a run shrinks to one, so the root ends in "/sub/".
    setenv("QZ_HOME", (t.game.string() + "\\\\sub//").c_str(), 1);
    reset_data_roots();
    EXPECT_EQ(std::string(roots(1)), t.game.string() + "/sub/");
}

TEST(DataRoots, XdgUnsetFallsBackToLocalShare)
{
    DataTree t;
    unsetenv("XDG_DATA_HOME");
    // HOME is copied into a string because the pointer from getenv() may no longer hold the old
    // value once setenv() has run.
    std::string old_home = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", t.dir.c_str(), 1);
    reset_data_roots();
    EXPECT_EQ(std::string(roots(0)), t.dir.string() + "/.local/share/Trialto/");
    // The environment belongs to the whole process, so HOME is put back for the tests that run
    // after this one.
    setenv("HOME", old_home.c_str(), 1);
}

TEST(DataRoots, FindGameDataNeedsTheBaseArchiveAndCreatesHome)
{
    DataTree t;
    // The call fails without the base archive but still creates the home directory, which the next
    // line checks.
    EXPECT_FALSE(find_game_data());
    EXPECT_TRUE(std::filesystem::is_directory(t.home));
    // An archive with no members is enough: its presence decides, not its contents.
    DataTree::write(t.game / "zzzz.saf", archive_bytes({}));
    EXPECT_TRUE(find_game_data());
}

TEST(DataIndex, RootFilesBeatArchivesAndTheFirstArchiveBeatsLaterOnes)
{
    DataTree t;
    DataTree::write(t.game / "zzzz.saf", archive_bytes({{"shared.txt", bytes("base")}, {"only_base.txt", bytes("B")}}));
    // Each name tests one rule: "shared.txt" is in both archives and aaa.saf wins, "only_base.txt"
    // shows that zzzz.saf is still searched, and "root.txt" is also a plain file, which beats the
    // member.
    DataTree::write(t.game / "aaa.saf", archive_bytes({{"shared.txt", bytes("addon")}, {"root.txt", bytes("arch")}}));
    DataTree::write(t.game / "root.txt", "plain");
    file_list();
    EXPECT_EQ(open_and_read("@shared.txt"), "addon");
    EXPECT_EQ(open_and_read("@only_base.txt"), "B");
    EXPECT_EQ(open_and_read("@root.txt"), "plain");
    EXPECT_TRUE(listed("shared.txt"));
    // Archives are listed as files in their own right beside their members.
    EXPECT_TRUE(listed("zzzz.saf"));
}

// The same name lies in both roots, and the earlier root, home, supplies the contents.
TEST(DataIndex, HomeRootBeatsGameRoot)
{
    DataTree t;
    DataTree::write(t.home / "x.txt", "home");
    DataTree::write(t.game / "x.txt", "game");
    file_list();
    EXPECT_EQ(open_and_read("@x.txt"), "home");
}

// Case is ignored in directory parts as well as file names, for archive members and for plain
// files on disk alike.
TEST(DataIndex, LookupIgnoresCase)
{
    DataTree t;
    DataTree::write(t.game / "zzzz.saf", archive_bytes({{"Models/Bike.TXT", bytes("wheels")}}));
    DataTree::write(t.game / "Tracks/Mud/Info.txt", "mud");
    file_list();
    EXPECT_EQ(open_and_read("@models/bike.txt"), "wheels");
    EXPECT_EQ(open_and_read("@tracks/mud/info.txt"), "mud");
    EXPECT_EQ(open_and_read("@models/missing.txt"), "<none>");
}

TEST(DataIndex, FileListKeepsOneOfNamesDifferingInCase)
{
    DataTree t;
    DataTree::write(t.game / "zzzz.saf", archive_bytes({{"a.txt", bytes("1")}, {"b/c.txt", bytes("2")}}));
    DataTree::write(t.game / "A.TXT", "3");
    int count = 0;
    // Counting without regard to case would find both "A.TXT" and "a.txt" if both were kept. Which
    // spelling survives is left open.
    for (const char *const *p = file_list(); *p; p++)
        count += strcasecmp(*p, "a.txt") == 0;
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(listed("b/c.txt"));
}

TEST(DataIndex, MembersLieBackToBackAfterTheHeader)
{
    // Each header line is a size, a space and a name, and a line with "-" ends the header. The
    // contents follow in the same order with nothing between them.
    std::string archive = "5 first\n3 second\n-\n12345abc";
    DataStream *s = open_memory_data(archive.data(), archive.size());
    std::vector<ArchiveEntry> members;
    ASSERT_TRUE(read_archive_header(s, members));
    close_data(s);
    ASSERT_EQ(members.size(), 2u);
    // The header is 8 + 9 + 2 = 19 bytes, so "first" starts at 19 and "second" at 19 + 5 = 24.
    long header = (long)strlen("5 first\n3 second\n-\n");
    EXPECT_EQ(members[0].offset, header);
    EXPECT_EQ(members[0].size, 5);
    EXPECT_EQ(members[1].offset, header + 5);
    EXPECT_EQ(members[1].name, "second");

    DataTree t;
    DataTree::write(t.game / "zzzz.saf", archive);
    file_list();
    EXPECT_EQ(open_and_read("@first"), "12345");
    EXPECT_EQ(open_and_read("@second"), "abc");
    char line[256];
    bool described = false;
    // The position of an entry in the index is not promised here, so all entries are searched for
    // the expected "name -> archive" text.
    for (int i = 0; i < index_entry_count(); i++) {
        describe_entry(i, line, sizeof line);
        if (strcmp(line, ("second -> " + (t.game / "zzzz.saf").string()).c_str()) == 0)
            described = true;
    }
    EXPECT_TRUE(described);
}

TEST(DataIndex, MalformedHeadersContributeNothing)
{
    // The strings hold one fault each. The zero byte case passes its length of 11, because a
    // string built from a plain literal would end at that byte and lose the rest.
    struct Case {
        const char *what;
        std::string archive;
    } cases[] = {
        {"no end line", "3 abc\nabc"},
        {"member line without a number", "3 abc\nx def\n-\nabc"},
        {"negative size", "-3 abc\n-\nabc"},
        {"line too long", "3 " + std::string(1100, 'n') + "\n-\nabc"},
        {"zero byte in a line", std::string("3 a\0c\n-\nabc", 11)},
        {"empty file", ""},
    };
    for (const Case &c : cases) {
        DataStream *s = open_memory_data(c.archive.data(), c.archive.size());
        std::vector<ArchiveEntry> members;
        EXPECT_FALSE(read_archive_header(s, members)) << c.what;
        // The list must be empty even when good lines came before the bad one, as "3 abc" does
        // before "x def", so a caller never sees half a header.
        EXPECT_TRUE(members.empty()) << c.what;
        close_data(s);
    }
    DataTree t;
    DataTree::write(t.game / "bad.saf", "3 abc\nabc");
    // A broken archive stays visible as a plain file, but none of its members enter the index.
    EXPECT_TRUE(listed("bad.saf"));
    EXPECT_FALSE(listed("abc"));
}

// Seven bytes follow the header. "one" takes the first 4, "two" claims 100 but finds 3, and
// "three" would start 104 bytes in, past the end, with a size too large for 32 bits. Short members
// open and give what is there.
TEST(DataIndex, MemberReadsStopAtTheMemberEvenWhenTheFileIsShort)
{
    DataTree t;
    // The second member claims more bytes than the file holds.
    DataTree::write(t.game / "zzzz.saf", std::string("4 one\n100 two\n9999999999 three\n-\nAAAAtwo"));
    file_list();
    DataStream *s = open_data("@one", "rb");
    ASSERT_NE(s, nullptr);
    char buf[64];
    // The buffer is larger than the member, so the count of 4 comes from the member's size and not
    // from the request.
    EXPECT_EQ(get_block(s, buf, sizeof buf), 4u);
    // The next byte in the archive is the 't' of "two", and a read must not run on into it.
    EXPECT_EQ(get_byte(s), -1);
    // A member of 4 bytes accepts positions inside it. Its end, 4, is refused, while 2 works even
    // after the end was reached.
    EXPECT_FALSE(seek_data(s, 4));
    EXPECT_TRUE(seek_data(s, 2));
    EXPECT_EQ(get_byte(s), 'A');
    close_data(s);
    EXPECT_EQ(open_and_read("@two"), "two");
    EXPECT_EQ(open_and_read("@three"), "");
}

TEST(DataGzip, PlainNameFallsBackToTheGzFile)
{
    DataTree t;
    std::string text(5000, 'x');
    text += "\nend\n";
    // Only the ".gz" file exists. The plain name finds it and the stream hands out the
    // decompressed text.
    DataTree::write(t.game / "data/t.txt.gz", gzip_bytes(text.data(), text.size()));
    EXPECT_EQ(open_and_read("@data/t.txt"), text);
    DataStream *s = open_data("@data/t.txt", "rb");
    ASSERT_NE(s, nullptr);
    // A gzip stream refuses to seek, even back to the start, so callers must read it in order.
    EXPECT_FALSE(seek_data(s, 0));
    close_data(s);
}

// The fourth header byte holds the flags: 4 extra field, 8 name, 16 comment, 2 header checksum.
// The "all" row has 4 + 8 + 16 + 2 = 30, and its optional parts follow in that order: length 1
// with 'e', "n", "c", then two checksum bytes. No trailer follows the body, so reading must finish
// where the deflate data ends.
TEST(DataGzip, HeaderVariants)
{
    const std::string text = "gate 1 2 3\n";
    std::vector<uint8_t> body = raw_deflate(text);
    struct Case {
        const char *what;
        std::vector<uint8_t> header;
        bool opens;
    } cases[] = {
        {"plain", {31, 139, 8, 0, 0, 0, 0, 0, 0, 3}, true},
        {"FEXTRA", {31, 139, 8, 4, 0, 0, 0, 0, 0, 3, 3, 0, 'a', 'b', 'c'}, true},
        {"FNAME", {31, 139, 8, 8, 0, 0, 0, 0, 0, 3, 'n', '.', 't', 0}, true},
        {"FCOMMENT", {31, 139, 8, 16, 0, 0, 0, 0, 0, 3, 'h', 'i', 0}, true},
        {"FHCRC", {31, 139, 8, 2, 0, 0, 0, 0, 0, 3, 0x12, 0x34}, true},
        {"all", {31, 139, 8, 30, 0, 0, 0, 0, 0, 3, 1, 0, 'e', 'n', 0, 'c', 0, 1, 2}, true},
        {"bad magic", {31, 138, 8, 0, 0, 0, 0, 0, 0, 3}, false},
        {"bad method", {31, 139, 7, 0, 0, 0, 0, 0, 0, 3}, false},
        {"reserved flag", {31, 139, 8, 32, 0, 0, 0, 0, 0, 3}, false},
        {"short", {31, 139, 8}, false},
    };
    for (const Case &c : cases) {
        // A new tree for each case keeps the previous g.txt.gz out of the way.
        DataTree t;
        std::vector<uint8_t> file = c.header;
        // The "short" case gets no body, since the body's bytes would otherwise fill the missing
        // header places and the file would no longer be short.
        if (c.header.size() > 3)
            file.insert(file.end(), body.begin(), body.end());
        DataTree::write(t.game / "g.txt.gz", file);
        DataStream *s = open_data("@g.txt", "rb");
        EXPECT_EQ(s != nullptr, c.opens) << c.what;
        if (s) {
            EXPECT_EQ(read_all(s), text) << c.what;
            close_data(s);
        }
    }
}

TEST(DataGzip, GarbageAndTruncatedDataGiveShortReads)
{
    DataTree t;
    std::string text(20000, 'q');
    std::vector<uint8_t> gz = gzip_bytes(text.data(), text.size());
    // The first 10 bytes are a genuine header, so the file opens and the trouble starts only in
    // the compressed data.
    std::vector<uint8_t> garbage(gz.begin(), gz.begin() + 10);
    for (int i = 0; i < 3000; i++)
        garbage.push_back((uint8_t)(i * 7919 >> 3));
    DataTree::write(t.game / "garbage.gz", garbage);
    std::vector<uint8_t> truncated(gz.begin(), gz.begin() + gz.size() / 2);
    DataTree::write(t.game / "half.gz", truncated);
    std::string g = open_and_read("@garbage");
    // What garbage decodes to is not fixed. The bound only shows that reading ends and does not
    // run away.
    EXPECT_LT(g.size(), 100000u);
    std::string h = open_and_read("@half");
    EXPECT_LT(h.size(), text.size());
    // Whatever comes out of the cut file must be a true beginning of the text, even if it is
    // empty.
    EXPECT_EQ(h, text.substr(0, h.size()));
}

TEST(DataGzip, GzMembersAndTheirPriority)
{
    DataTree t;
    std::string text = "compressed";
    std::vector<uint8_t> gz = gzip_bytes(text.data(), text.size());
    DataTree::write(t.game / "aaa.saf", archive_bytes({{"m.txt.gz", gz}}));
    // In zzzz.saf the ".gz" member stands before the plain one, so the plain one does not win
    // merely by coming first.
    DataTree::write(t.game / "zzzz.saf",
                    archive_bytes({{"m.txt", bytes("plain")}, {"n.txt.gz", gz}, {"n.txt", bytes("plainer")}}));
    file_list();
    // aaa.saf outranks zzzz.saf, so its ".gz" member wins over the plain one.
    EXPECT_EQ(open_and_read("@m.txt"), "compressed");
    // Same archive: equal priority keeps the plain member.
    EXPECT_EQ(open_and_read("@n.txt"), "plainer");
}

// The data builder's archive must come out byte for byte the same on every
// run, so the writer may put no time stamp or name into the header; other
// gzip readers check the trailer that ours skips.
TEST(DataGzip, WriterLeavesNoTimeStampAndAProperTrailer)
{
    std::string text;
    for (int i = 0; i < 3000; i++)
        text += std::to_string(i * 7919 % 1000) + " ";
    std::vector<uint8_t> gz = gzip_bytes(text.data(), text.size());
    // A header of 10 bytes and a trailer of 8 make 18. Stopping here keeps the index arithmetic
    // below inside the vector.
    ASSERT_GT(gz.size(), 18u);
    EXPECT_EQ(std::vector<uint8_t>(gz.begin(), gz.begin() + 8), (std::vector<uint8_t>{31, 139, 8, 0, 0, 0, 0, 0}));
    // The trailer stores numbers low byte first. The top byte is widened to unsigned before the
    // shift, because shifting a value of 128 or more by 24 as an int would reach the sign bit.
    auto le32 = [&](size_t at) { return gz[at] | gz[at + 1] << 8 | gz[at + 2] << 16 | (uint32_t)gz[at + 3] << 24; };
    // The last 8 bytes are the checksum of the uncompressed text and then its length.
    EXPECT_EQ(le32(gz.size() - 8), (uint32_t)crc32(0, (const Bytef *)text.data(), (uInt)text.size()));
    EXPECT_EQ(le32(gz.size() - 4), (uint32_t)text.size());
    DataStream *s = open_memory_gzip(gz.data(), gz.size());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_all(s), text);
    close_data(s);
}

TEST(DataWrite, WritingUnderHomeCreatesTheDirectories)
{
    DataTree t;
    // The home directory must be missing at first, or the test would not show that opening for
    // writing creates it.
    EXPECT_FALSE(std::filesystem::exists(t.home));
    DataStream *s = open_data("@config", "wb");
    ASSERT_NE(s, nullptr);
    put_string(s, "a=");
    put_format(s, "%d\n", 42);
    put_byte(s, 'z');
    put_block(s, "xy", 2);
    // Flushing and the error state are checked while the stream is still open, since close_data()
    // ends its use.
    EXPECT_TRUE(flush_data(s));
    EXPECT_FALSE(data_error(s));
    close_data(s);
    EXPECT_EQ(DataTree::read(t.home / "config"), "a=42\nzxy");

    s = open_data("@setups/deep/one", "wb");
    ASSERT_NE(s, nullptr);
    close_data(s);
    EXPECT_TRUE(std::filesystem::exists(t.home / "setups/deep/one"));
}

// The '~' in the mode keeps the existing file under a numbered name before the new one is written.
// Number 1 is taken, so "current" moves to ".~2~" and "oldest" is left alone.
TEST(DataWrite, BackupTakesTheFirstFreeNumber)
{
    DataTree t;
    // This path has no '@', so it is used as it stands and not looked up in the roots.
    std::string p = (t.dir / "p").string();
    DataTree::write(p, "current");
    DataTree::write(p + ".~1~", "oldest");
    DataStream *s = open_data(p.c_str(), "~wb");
    ASSERT_NE(s, nullptr);
    put_string(s, "new");
    close_data(s);
    EXPECT_EQ(DataTree::read(p), "new");
    EXPECT_EQ(DataTree::read(p + ".~1~"), "oldest");
    EXPECT_EQ(DataTree::read(p + ".~2~"), "current");

    std::string q = (t.dir / "q").string();
    s = open_data(q.c_str(), "~wb");
    ASSERT_NE(s, nullptr);
    close_data(s);
    // With no earlier file there is nothing to keep, and no backup appears.
    EXPECT_FALSE(std::filesystem::exists(q + ".~1~"));
}

TEST(DataWrite, RenameReplacesTheTarget)
{
    DataTree t;
    DataTree::write(t.home / "a", "new");
    DataTree::write(t.home / "b", "old");
    EXPECT_TRUE(rename_data("@a", "@b"));
    EXPECT_EQ(DataTree::read(t.home / "b"), "new");
    EXPECT_FALSE(std::filesystem::exists(t.home / "a"));
    // The first call moved "a" away, so a second one has no source and reports failure.
    EXPECT_FALSE(rename_data("@a", "@b"));
}

TEST(DataRead, LinesBlocksAndPeek)
{
    std::string text = "first line\nsecond\nlast";
    DataStream *s = open_memory_data(text.data(), text.size());
    char buf[8];
    EXPECT_EQ(peek_byte(s), 'f');
    // A buffer of 8 holds 7 characters and the terminator, so a long line arrives in pieces:
    // "first l", then "ine\n" with its newline kept.
    EXPECT_STREQ(get_line(s, buf, sizeof buf), "first l");
    EXPECT_STREQ(get_line(s, buf, sizeof buf), "ine\n");
    char block[4];
    EXPECT_EQ(get_block(s, block, 4), 4u);
    EXPECT_EQ(std::string(block, 4), "seco");
    // The first line takes 11 bytes and the block 4, which gives 15: line, block and byte reads
    // share one position, and the peek did not move it.
    EXPECT_EQ(data_position(s), 15);
    EXPECT_STREQ(get_line(s, buf, sizeof buf), "nd\n");
    EXPECT_STREQ(get_line(s, buf, sizeof buf), "last");
    EXPECT_EQ(get_line(s, buf, sizeof buf), nullptr);
    EXPECT_EQ(get_byte(s), -1);
    EXPECT_EQ(peek_byte(s), -1);
    // Seeking works again after the end was reached, and byte 6 is the 'l' of "line".
    EXPECT_TRUE(seek_data(s, 6));
    EXPECT_EQ(get_byte(s), 'l');
    close_data(s);
}

TEST(DataScan, MismatchReturnsMinusOneAndLeavesTheCharacter)
{
    std::string text = "  word rest";
    DataStream *s = open_memory_data(text.data(), text.size());
    char word[32];
    // The blank in the format skips the two spaces, then the quote fails against 'w'. The result
    // is -1, where the standard sscanf would give 0, and 'w' stays for the next scan.
    EXPECT_EQ(scan(s, " \"%31[^\"]\"", word), -1);
    EXPECT_EQ(scan(s, "%31s", word), 1);
    EXPECT_STREQ(word, "word");
    close_data(s);
}

// A letter gives the special value data_no_int and is not consumed, so the caller can still read
// it.
TEST(DataScan, GetIntOnALetter)
{
    std::string text = "abc 12";
    DataStream *s = open_memory_data(text.data(), text.size());
    EXPECT_EQ(get_int(s), data_no_int);
    EXPECT_EQ(get_byte(s), 'a');
    close_data(s);
}

TEST(DataScan, Conversions)
{
    std::string text = "-12 0x1f 017 3.5e2 -0.25 name [set]x 7 %";
    DataStream *s = open_memory_data(text.data(), text.size());
    int d, hex, oct, n;
    float f;
    double g;
    char name[16], set[16], c;
    short h;
    // Nine conversions store a value and are counted; "%%" and "%n" are not. "%i" picks the base
    // from the prefix, so 0x1f is 31 and 017 is 15.
    EXPECT_EQ(scan(s, "%d %i %i %f %lf %15s [%15[a-z]]%c%hd %%%n", &d, &hex, &oct, &f, &g, name, set, &c, &h, &n), 9);
    EXPECT_EQ(d, -12);
    EXPECT_EQ(hex, 31);
    EXPECT_EQ(oct, 15);
    EXPECT_FLOAT_EQ(f, 350);
    EXPECT_DOUBLE_EQ(g, -0.25);
    EXPECT_STREQ(name, "name");
    EXPECT_STREQ(set, "set");
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(h, 7);
    EXPECT_EQ(n, (int)text.size());
    // With the text used up, the scan gives -1 and not 0.
    EXPECT_EQ(scan(s, "%d", &d), -1);
    close_data(s);
}

TEST(DataScan, StopsAtTheFirstFailedConversion)
{
    std::string text = "5 x";
    DataStream *s = open_memory_data(text.data(), text.size());
    int a = 0, b = 0;
    // The 5 is stored and counted, then 'x' stops the second conversion and remains in the stream.
    EXPECT_EQ(scan(s, "%d %d", &a, &b), 1);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(get_byte(s), 'x');
    close_data(s);
}

TEST(DataScan, SkipComments)
{
    // Covers an indented comment, a bare '#', an empty line and a comment without a space. The
    // number after them must survive.
    std::string text = "  # one\n#\n\n   #two words\n  42";
    DataStream *s = open_memory_data(text.data(), text.size());
    skip_comments(s);
    EXPECT_EQ(get_int(s), 42);
    close_data(s);
}

// After '@', a ".." step or a leading slash is refused, for writing as well as reading. Dots
// inside a name, as in "a..b", are ordinary characters.
TEST(DataWrite, GameNamesStayInsideTheRoots)
{
    DataTree t;
    DataTree::write(t.dir / "secret", "x");
    EXPECT_EQ(open_data("@../../secret", "rb"), nullptr);
    EXPECT_EQ(open_data("@demos/../../../secret", "wb"), nullptr);
    EXPECT_EQ(open_data("@/etc/passwd", "rb"), nullptr);
    DataTree::write(t.game / "a..b", "dots");
    EXPECT_EQ(open_and_read("@a..b"), "dots");
}

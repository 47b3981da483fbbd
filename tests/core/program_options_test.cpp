// The command-line convention shared by the programs: the parse, the strict
// number readers and the help layout that help2man reads.
#include <climits>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/program_options.h"
#include "core/version.h"

namespace
{
// The rows cover the shapes an option can have: a value with a default, a flag, and a value
// without a default. A null value name marks the flag.
const ProgramOption sample_options[] = {
    {"--laps", "N", "3", "laps of the race"},
    {"--learn", nullptr, nullptr, "learn lines"},
    {"--erode", "X", "0", "rut strength"},
    {"--a-very-long-option-name", "VALUE", nullptr, "still two spaces"},
};
// The null second field means no operands, so a stray word is refused. The other program shares
// the option table but accepts files.
const ProgramInfo sample{"sample", nullptr, "Do a sample thing.", sample_options};
const ProgramInfo with_files{"sample", "[FILE]...", "Do a sample thing.", sample_options};

struct ParseCase {
    std::vector<const char *> args;
    bool files;        // the program takes operands
    const char *given; // "name=value name ..." in order; operands as "@file"
    const char *error; // null: accepted
};

// Flattens a parse result into one line to compare with ParseCase::given: help and version marks,
// then options as given, then operands. "a --laps 1 b" becomes "--laps=1 @a @b". A null value
// prints no '=', so "--laps=" with an empty value differs from a bare flag.
std::string describe(const ParsedArguments &p)
{
    std::string s;
    if (p.help)
        s += "HELP ";
    if (p.version)
        s += "VERSION ";
    for (const GivenOption &g : p.given)
        s += std::string(g.option->name) + (g.value ? std::string("=") + g.value : "") + " ";
    for (const char *o : p.operands)
        s += std::string("@") + o + " ";
    // Each part adds a blank after itself, so the last one is dropped. An empty result has none to
    // drop.
    if (!s.empty())
        s.pop_back();
    return s;
}

// Arguments are taken from left to right, and help or version ends the parse: "--help --bogus" is
// accepted, "--bogus --help" is refused. An option that needs a value takes the next argument even
// if it starts with a dash, as in "--erode -1". After "--" everything is an operand.
TEST(ProgramOptions, ParseTakesTheTableAndNothingElse)
{
    const ParseCase cases[] = {
        {{"--laps", "3"}, false, "--laps=3", nullptr},
        {{"--laps=3"}, false, "--laps=3", nullptr},
        {{"--laps="}, false, "--laps=", nullptr}, // an empty value is a value; the program judges it
        {{"--erode", "-1"}, false, "--erode=-1", nullptr},
        {{"--learn", "--laps", "2", "--learn"}, false, "--learn --laps=2 --learn", nullptr},
        {{"--laps"}, false, "", "missing value for --laps"},
        {{"--bogus"}, false, "", "unknown option '--bogus'"},
        {{"--lapsx=3"}, false, "", "unknown option '--lapsx=3'"},
        {{"--lap", "3"}, false, "", "unknown option '--lap'"},
        {{"-x"}, false, "", "unknown option '-x'"},
        {{"--bo\ngus"}, false, "", "unknown option '--bo?gus'"}, // the message stays one line
        {{"--learn=yes"}, false, "", "--learn takes no value"},
        {{"stray"}, false, "", "unexpected argument 'stray'"},
        {{"--", "--laps"}, false, "", "unexpected argument '--laps'"},
        {{"--", "--laps", "-"}, true, "@--laps @-", nullptr},
        {{"a", "--laps", "1", "b"}, true, "--laps=1 @a @b", nullptr},
        {{"--help", "--bogus"}, false, "HELP", nullptr},
        {{"-h"}, false, "HELP", nullptr},
        {{"--laps", "1", "--version", "--laps"}, false, "VERSION --laps=1", nullptr},
        {{"--bogus", "--help"}, false, "", "unknown option '--bogus'"},
        {{"--", "--help"}, true, "@--help", nullptr},
    };
    for (const ParseCase &c : cases) {
        // The first entry stands for the program's name, which the parser passes over.
        std::vector<const char *> argv{"sample"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ParsedArguments p;
        std::string error;
        bool ok = parse_arguments(c.files ? with_files : sample, (int)argv.size(), argv.data(), &p, &error);
        std::string args;
        for (const char *a : c.args)
            args += std::string(a) + " ";
        if (c.error) {
            EXPECT_FALSE(ok) << args;
            EXPECT_EQ(error, c.error) << args;
        } else {
            EXPECT_TRUE(ok) << args << error;
            EXPECT_EQ(describe(p), c.given) << args;
        }
    }
}

struct WholeCase {
    const char *text;
    long long low, high;
    bool ok;
    long long value;
};

// Both limits are inclusive: for 1 to 160, the values 1 and 160 pass while 0 and 161 fail. Leading
// blanks, which strtoll would skip, and trailing characters, which it would leave unread, are
// refused.
TEST(ProgramOptions, WholeNumbersAreTheWholeText)
{
    const WholeCase cases[] = {
        {"42", 0, 100, true, 42},
        {"-7", -10, 10, true, -7},
        {"+5", 0, 10, true, 5},
        {"1", 1, 160, true, 1},
        {"160", 1, 160, true, 160},
        {"9223372036854775807", 0, LLONG_MAX, true, LLONG_MAX},
        {"161", 1, 160, false, 0},
        {"0", 1, 160, false, 0},
        {"", 0, 10, false, 0},
        {"abc", 0, 10, false, 0},
        {"5x", 0, 10, false, 0},
        {"800x", 0, 10000, false, 0},
        {" 5", 0, 10, false, 0},
        {"5 ", 0, 10, false, 0},
        {"0x10", 0, 100, false, 0},
        {"1e3", 0, 10000, false, 0},
        {"5.0", 0, 10, false, 0},
        {"+-5", -10, 10, false, 0},
        {"--5", -10, 10, false, 0},
        {"+", 0, 10, false, 0},
        {"99999999999999999999", 0, LLONG_MAX, false, 0}, // past long long: refused, not wrapped
        {"99999999999", INT_MIN, INT_MAX, false, 0},
    };
    for (const WholeCase &c : cases) {
        // No accepted row has the value -12345, so finding it afterwards shows that a refused text
        // left the result untouched.
        long long n = -12345;
        EXPECT_EQ(read_whole_number(c.text, c.low, c.high, &n), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(n, c.ok ? c.value : -12345) << "'" << c.text << "' changed the value when refused";
    }
    long long n;
    // A null text is refused like any other bad value.
    EXPECT_FALSE(read_whole_number(nullptr, 0, 10, &n));
}

struct RealCase {
    const char *text;
    double low, high;
    bool ok;
    double value;
};

// "nan" needs its own care, because it compares false with both limits and could slip through a
// plain range test. "1e400" is too large for a double, and "0x1p3" is a hexadecimal form that
// strtod would accept.
TEST(ProgramOptions, RealNumbersAreTheWholeTextAndFinite)
{
    const RealCase cases[] = {
        {"0.5", 0, 100, true, 0.5},   {"-2.5", -10, 10, true, -2.5},    {".5", 0, 1, true, 0.5},
        {"1e3", 0, 1e4, true, 1000},  {"+3", 0, 10, true, 3},           {"100", 0, 100, true, 100},
        {"7", 0, 10, true, 7},        {"100.0001", 0, 100, false, 0},   {"-0.1", 0, 100, false, 0},
        {"nan", -1e9, 1e9, false, 0}, {"inf", -1e300, 1e300, false, 0}, {"1e400", 0, 1e308, false, 0},
        {"0x1p3", 0, 100, false, 0},  {"1,5", 0, 10, false, 0},         {"", 0, 10, false, 0},
        {" 1", 0, 10, false, 0},      {"1 ", 0, 10, false, 0},          {"abc", 0, 10, false, 0},
        {"2m", 0, 10, false, 0},
    };
    for (const RealCase &c : cases) {
        double x = -12345;
        EXPECT_EQ(read_real_number(c.text, c.low, c.high, &x), c.ok) << "'" << c.text << "'";
        EXPECT_DOUBLE_EQ(x, c.ok ? c.value : -12345) << "'" << c.text << "'";
    }
}

// The message quotes the text as typed, so 99999999999 appears unchanged although it does not fit
// an int. Real limits print in short form, 0.5 and 3600, without trailing zeros.
TEST(ProgramOptions, RefusalsNameTheOptionTheValueAndTheRange)
{
    std::string error;
    int n = 7;
    EXPECT_FALSE(option_int("--riders", "abc", 1, 160, &n, &error));
    EXPECT_EQ(error, "bad value 'abc' for --riders: a whole number from 1 to 160");
    // The caller's value survives a refusal, so a default set beforehand stays in force.
    EXPECT_EQ(n, 7);
    EXPECT_FALSE(option_int("--riders", "99999999999", 1, 160, &n, &error));
    EXPECT_EQ(error, "bad value '99999999999' for --riders: a whole number from 1 to 160");
    double x = 3;
    EXPECT_FALSE(option_real_number("--erode", "101", 0, 100, &x, &error));
    EXPECT_EQ(error, "bad value '101' for --erode: a number from 0 to 100");
    EXPECT_FALSE(option_real_number("--warmup", "1e9", 0.5, 3600, &x, &error));
    EXPECT_EQ(error, "bad value '1e9' for --warmup: a number from 0.5 to 3600");
    EXPECT_DOUBLE_EQ(x, 3);
    // The same variables then take a good value, so the earlier refusals leave nothing behind that
    // blocks it.
    EXPECT_TRUE(option_int("--riders", "12", 1, 160, &n, &error));
    EXPECT_EQ(n, 12);
}

// help2man reads the usage line, the description paragraph and option lines
// indented two spaces with at least two spaces before their help.
TEST(ProgramOptions, HelpHasTheGnuLayout)
{
    // The help texts share one column. The long option passes it and keeps just two spaces,
    // without pushing the other lines to the right.
    EXPECT_EQ(help_text(with_files), "Usage: sample [OPTION]... [FILE]...\n"
                                     "Do a sample thing.\n"
                                     "\n"
                                     "  --laps N                    laps of the race (default 3)\n"
                                     "  --learn                     learn lines\n"
                                     "  --erode X                   rut strength (default 0)\n"
                                     "  --a-very-long-option-name VALUE  still two spaces\n"
                                     "  -h, --help                  print this help and exit\n"
                                     "  --version                   print the version and exit\n");
    // With short options the column shrinks to the widest entry: 2 + 10 for "-h, --help" + 2 = 14.
    // Without a default no bracket is printed, and without operands the usage line ends after the
    // options.
    const ProgramOption short_ones[] = {{"--n", "N", nullptr, "n"}};
    EXPECT_EQ(help_text({"p", nullptr, "D.", short_ones}), "Usage: p [OPTION]...\nD.\n\n"
                                                           "  --n N       n\n"
                                                           "  -h, --help  print this help and exit\n"
                                                           "  --version   print the version and exit\n");
}

TEST(ProgramOptions, VersionIsTheNameAndTheVersionText)
{
    EXPECT_EQ(version_line("trialto-bot"), std::string("trialto-bot ") + program_version());
    // rfind() with position 0 can match only at the start, so this tests a prefix, and
    // program_version() may add text after TRIALTO_VERSION.
    EXPECT_EQ(version_line("trialto-bot").rfind("trialto-bot " TRIALTO_VERSION, 0), 0u);
}

struct Answer {
    int status;
    std::string out, err;
};

// Runs answer_arguments() as a program's main would, with temporary files in place of the two
// output streams, and returns the status with both texts.
Answer answer(std::vector<const char *> args)
{
    args.insert(args.begin(), "sample");
    FILE *out = tmpfile(), *err = tmpfile();
    ParsedArguments p;
    Answer a;
    a.status = answer_arguments(sample, (int)args.size(), args.data(), &p, out, err);
    for (auto [f, s] : {std::pair{out, &a.out}, std::pair{err, &a.err}}) {
        // The file was just written, and C requires a reposition before the same stream may be
        // read.
        rewind(f);
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            s->append(buffer, n);
        // Closing a tmpfile() stream also deletes the file.
        fclose(f);
    }
    return a;
}

// Help and version go to the output stream with status 0, and a refusal goes to the error stream
// with status 2.
TEST(ProgramOptions, AnswersHelpVersionAndRefusals)
{
    Answer help = answer({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, help_text(sample));
    EXPECT_EQ(help.err, "");

    Answer version = answer({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, version_line("sample") + "\n");

    // The valid "--laps 2" before the unknown option does not save the command line. The parser's
    // message gains the program's name and a newline.
    Answer bad = answer({"--laps", "2", "--bogus"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "sample: unknown option '--bogus'\n");

    Answer go_on = answer({"--laps", "2"});
    // The status -1 is no exit code: it tells the program to carry on, and nothing may have been
    // printed.
    EXPECT_EQ(go_on.status, -1);
    EXPECT_EQ(go_on.out + go_on.err, "");
}
} // namespace

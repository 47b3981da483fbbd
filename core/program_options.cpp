/*
 * Turns a command line into a list of options and operands, reads option values as numbers within
 * a range, and builds the help and version text. Control enters through answer_arguments, which
 * parses and then reports a refusal, prints what was asked for, or lets the program go on. The
 * parse checks only whether an option has the value it needs; the text of that value is judged
 * later, when the caller passes it to one of the option_ readers. Parsed results point into argv
 * and the option table, so both must outlive them.
 */
#include "core/program_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/version.h"

namespace
{
// Matches a whole name, not just a prefix: for "--laps=3" and the entry "--laps", n is 6 and
// arg[6] is '=', so *joined points at "3". An argument "--lapse" has 'e' there and the search goes
// on. "--laps=" yields an empty but non-null value, and *joined is written only on a match.
const ProgramOption *find_option(const ProgramInfo &program, const char *arg, const char **joined)
{
    for (const ProgramOption &o : program.options) {
        size_t n = strlen(o.name);
        if (strncmp(arg, o.name, n) != 0)
            continue;
        if (arg[n] == 0) {
            *joined = nullptr;
            return &o;
        }
        if (arg[n] == '=') {
            *joined = arg + n + 1;
            return &o;
        }
    }
    return nullptr;
}

// from_chars takes no "+", which people do write; nothing else is skipped.
const char *after_plus(const char *text)
{
    // "+5" becomes "5", while "+-5" and "++5" keep their plus so that from_chars refuses them. A
    // lone "+" becomes empty text, which the readers refuse too.
    return text[0] == '+' && text[1] != '-' && text[1] != '+' ? text + 1 : text;
}

// What the user typed, as one printable line: a message about it stays one line.
std::string shown(const char *text)
{
    std::string s = text ? text : "";
    if (s.size() > 100)
        s = s.substr(0, 100) + "...";
    // The cast keeps bytes from 128 up from counting as negative, and so as control characters,
    // where char is signed; they pass unchanged.
    for (char &c : s)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '?';
    return s;
}

std::string number_text(double x)
{
    char text[64];
    snprintf(text, sizeof text, "%.10g", x);
    return text;
}

std::string whole_wanted(long long low, long long high)
{
    return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

std::string real_wanted(double low, double high)
{
    return "a number from " + number_text(low) + " to " + number_text(high);
}

std::string option_column(const ProgramOption &o)
{
    // help_text measures this same text to set the column, so the width and the printed line
    // agree.
    std::string text = o.name;
    if (o.value)
        text += std::string(" ") + o.value;
    return text;
}

void add_help_line(std::string *text, const std::string &left, size_t column, const std::string &help)
{
    std::string line = "  " + left;
    // A name too long for the column still keeps two spaces before its help,
    // which is what help2man looks for.
    line += std::string(line.size() + 2 <= column ? column - line.size() : 2, ' ');
    *text += line + help + "\n";
}
} // namespace

bool parse_arguments(const ProgramInfo &program, int argc, const char *const *argv, ParsedArguments *out,
                     std::string *error)
{
    // Results gather in a local, so a refused command line leaves *out as it was.
    ParsedArguments p;
    bool options_ended = false;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        // A lone "-" and an empty argument count as operands, and after "--" so does everything
        // else, "--help" included.
        if (options_ended || arg[0] != '-' || arg[1] == 0) {
            if (!program.operands) {
                *error = "unexpected argument '" + shown(arg) + "'";
                return false;
            }
            p.operands.push_back(arg);
            continue;
        }
        if (strcmp(arg, "--") == 0) {
            options_ended = true;
            continue;
        }
        // Leaving the loop here still returns true: options already read stay in the result, and
        // mistakes later on the line are not reported.
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            p.help = true;
            break;
        }
        if (strcmp(arg, "--version") == 0) {
            p.version = true;
            break;
        }
        const char *value = nullptr;
        const ProgramOption *o = find_option(program, arg, &value);
        if (!o) {
            *error = "unknown option '" + shown(arg) + "'";
            return false;
        }
        if (!o->value && value) {
            *error = std::string(o->name) + " takes no value";
            return false;
        }
        if (o->value && !value) {
            if (i + 1 >= argc) {
                *error = std::string("missing value for ") + o->name;
                return false;
            }
            // The next argument is taken whatever it looks like, so "-5" can be a value, but so
            // can "--help". Advancing i keeps it from being parsed again as an argument of its
            // own.
            value = argv[++i];
        }
        // A repeated option is added again, not merged; the caller decides which one counts.
        p.given.push_back({o, value});
    }
    *out = std::move(p);
    return true;
}

bool read_whole_number(const char *text, long long low, long long high, long long *out)
{
    if (!text)
        return false;
    const char *start = after_plus(text);
    const char *end = start + strlen(start);
    long long n = 0;
    auto [stop, failure] = std::from_chars(start, end, n, 10);
    // A number too large for long long comes back as a failure, and "12abc" leaves stop short of
    // end. *out is written only after every test has passed.
    if (start == end || failure != std::errc() || stop != end || n < low || n > high)
        return false;
    *out = n;
    return true;
}

bool read_real_number(const char *text, double low, double high, double *out)
{
    if (!text)
        return false;
    const char *start = after_plus(text);
    const char *end = start + strlen(start);
    double x = 0;
    auto [stop, failure] = std::from_chars(start, end, x, std::chars_format::general);
    // from_chars accepts "inf" and "nan", so isfinite has to refuse them; NaN would slip through
    // both range comparisons, which are false for it.
    if (start == end || failure != std::errc() || stop != end || !std::isfinite(x) || x < low || x > high)
        return false;
    *out = x;
    return true;
}

std::string bad_value(const char *option, const char *text, const std::string &wanted)
{
    return "bad value '" + shown(text) + "' for " + option + ": " + wanted;
}

bool option_whole_number(const char *option, const char *text, long long low, long long high, long long *out,
                         std::string *error)
{
    if (read_whole_number(text, low, high, out))
        return true;
    *error = bad_value(option, text, whole_wanted(low, high));
    return false;
}

bool option_int(const char *option, const char *text, int low, int high, int *out, std::string *error)
{
    // The limits are ints, so a value that passes them fits the cast below.
    long long n = 0;
    if (!option_whole_number(option, text, low, high, &n, error))
        return false;
    *out = static_cast<int>(n);
    return true;
}

bool option_real_number(const char *option, const char *text, double low, double high, double *out, std::string *error)
{
    if (read_real_number(text, low, high, out))
        return true;
    *error = bad_value(option, text, real_wanted(low, high));
    return false;
}

std::string help_text(const ProgramInfo &program)
{
    std::string text = std::string("Usage: ") + program.name + " [OPTION]...";
    if (program.operands)
        text += std::string(" ") + program.operands;
    text += std::string("\n") + program.description + "\n\n";
    // The two built-in lines are not in the table, so the width starts from the longer of them.
    // The 4 added later covers the two-space indent and a gap of two: with only these lines the
    // column is 10 + 4 = 14.
    size_t column = strlen("-h, --help");
    for (const ProgramOption &o : program.options)
        column = std::max(column, option_column(o).size());
    // Past 30 columns the help would start too far right for one long name.
    column = std::min(column + 4, size_t{30});
    for (const ProgramOption &o : program.options) {
        std::string help = o.help;
        if (o.fallback)
            help += std::string(" (default ") + o.fallback + ")";
        add_help_line(&text, option_column(o), column, help);
    }
    add_help_line(&text, "-h, --help", column, "print this help and exit");
    add_help_line(&text, "--version", column, "print the version and exit");
    return text;
}

std::string version_line(const char *name)
{
    return std::string(name) + " " + program_version();
}

int refuse_arguments(const ProgramInfo &program, const std::string &why, FILE *err)
{
    fprintf(err, "%s: %s\n", program.name, why.c_str());
    return 2;
}

int answer_arguments(const ProgramInfo &program, int argc, const char *const *argv, ParsedArguments *parsed, FILE *out,
                     FILE *err)
{
    std::string error;
    if (!parse_arguments(program, argc, argv, parsed, &error))
        return refuse_arguments(program, error, err);
    if (parsed->help) {
        fputs(help_text(program).c_str(), out);
        return 0;
    }
    if (parsed->version) {
        fprintf(out, "%s\n", version_line(program.name).c_str());
        return 0;
    }
    return -1;
}

/*
 * Scans the raw arguments for the few options that end the run early, and prints the two answers
 * that need no game data. The scan stands apart from the full command-line parse, so it passes
 * over unknown arguments without an error.
 */
#include "game/early_options.h"

#include <cstdio>
#include <cstring>

#include "core/command_line.h"
#include "core/program_options.h"

EarlyOption early_option(int argc, const char *const *argv)
{
    // Starts at 1 because argv[0] is the program itself. The first match wins: "--help --version"
    // gives help.
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (strcmp(a, "--") == 0)
            break;
        if (strcmp(a, "--version") == 0)
            return EarlyOption::version;
        if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0)
            return EarlyOption::help;
        if (strcmp(a, "--check-data") == 0)
            return EarlyOption::check_data;
    }
    return EarlyOption::none;
}

std::string usage_text()
{
    // The parse's own table, so the help names every option it takes.
    static const std::vector<ProgramOption> options = command_line_options();
    ProgramInfo program{"trialto", "[DEMO-FILE]",
                        "Race dirt bikes against robot riders or online, or watch a recorded race.", options};
    return help_text(program);
}

int answer_early_option(EarlyOption option)
{
    if (option == EarlyOption::version)
        printf("%s\n", version_line("trialto").c_str());
    else if (option == EarlyOption::help)
        fputs(usage_text().c_str(), stdout);
    return 0;
}

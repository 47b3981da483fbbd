// Once the game is up every seam is set, except the few on the one waiting
// list (work still to come); and the self-check knows every seam declared.
#include <regex>
#include <set>

#include "game/seam_check.h"
#include "game_fixture.h"

namespace
{
using namespace game_test;

TEST(SeamCheck, AfterStartUpOnlyWaitingSeamsAreUnset)
{
    fs::path dir = case_dir("seams");
    run_game_case(dir, {}, [](Driver &d) {
        d.frames(2);
        for (const std::string &name : unset_seams())
            EXPECT_TRUE(seam_is_waiting(name)) << name << " is unset and not waiting for anything";
        EXPECT_TRUE(unset_seams().empty());
    });
    std::string log = read_file(home_of(dir) / "lastlog.txt");
    EXPECT_EQ(log.find("is not set"), std::string::npos) << "the self-check found an unset seam";
    fs::remove_all(dir);
}

// The ground's low-detail textures come with the copy and framebuffer
// methods, and the byte normals with ground shaders, through the seams the
// renderer installs.
TEST(SeamCheck, TheGroundLoadMakesLowDetailTexturesForTheCopyMethods)
{
    for (const char *method : {"Hardware/Copy", "Shaders/Direct"}) {
        SCOPED_TRACE(method);
        fs::path dir = case_dir("low_detail");
        run_game_case(
            dir, {}, [](Driver &d) { d.frames(3); },
            [&](const fs::path &home) {
                std::ofstream(home / "config", std::ios::app) << "render_texture=" << method << "\n";
            });
        std::string log = read_file(home_of(dir) / "lastlog.txt");
        std::smatch m;
        EXPECT_TRUE(std::regex_search(log, m, std::regex(R"((\d+)x\1 low detail textures needed for (\d+)x\2 field)")))
            << "no low-detail line in the log";
        EXPECT_EQ(log.find("Error creating low LOD textures"), std::string::npos);
        fs::remove_all(dir);
    }
}

// Every member of every "struct ...Seams" record in the headers is in the
// self-check's table, and every waiting name is a real seam.
TEST(SeamCheck, TheTableHoldsEverySeamDeclared)
{
    std::set<std::string> table;
    for (const SeamEntry &e : seam_table())
        table.insert(e.name);
    fs::path root = fs::path(TRIALTO_FIXTURES).parent_path().parent_path();
    std::regex record(R"(struct\s+(\w*Seams)\s*\{([\s\S]*?)\n\};)");
    std::regex function_member(R"(^\s*std::function<.*>\s+(\w+)\s*(=[^;]*)?;)");
    std::regex pointer_member(R"(^\s*[\w:<>,\s\*&]+\(\s*\*\s*(\w+)\s*\)\s*\(.*\)\s*(=[^;]*)?;)");
    int declared = 0;
    for (auto &entry : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(entry.path(), root).string();
        if (rel.rfind("tests", 0) == 0 || rel.rfind("build", 0) == 0 || rel.rfind(".git", 0) == 0 ||
            entry.path().extension() != ".h")
            continue;
        std::string text = read_file(entry.path());
        for (std::sregex_iterator m(text.begin(), text.end(), record), end; m != end; ++m) {
            std::stringstream body((*m)[2].str());
            for (std::string line; std::getline(body, line);) {
                line = line.substr(0, line.find("//"));
                std::smatch member;
                if (std::regex_search(line, member, function_member) ||
                    std::regex_search(line, member, pointer_member)) {
                    std::string name = (*m)[1].str() + "." + member[1].str();
                    declared++;
                    EXPECT_TRUE(table.count(name)) << name << " (" << rel << ") is missing from seam_table()";
                }
            }
        }
    }
    EXPECT_EQ(declared, (int)table.size());
    for (const char *w : waiting_seams)
        EXPECT_TRUE(table.count(w)) << w << " on the waiting list is no seam";
}
} // namespace

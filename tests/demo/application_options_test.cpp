// The command line of `vorn`: the options table with its refusals, the part names, and the program itself
// refusing bad options before any window or start-up.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo/application.h"
#include "demo/application_options.h"
#include "demo/startup.h"

namespace fs = std::filesystem;

namespace {

TEST(ShowOptionsTest, PartNamesAreTheTimelinesInOrder)
{
    // Sized by PartCount, so a smaller count does not compile, and a larger one leaves null
    // entries that fail the name comparison.
    const char* const expected[PartCount] = {"opening", "hall", "graveyard", "tunnel", "hell", "candle", "finale"};
    for (int i = 0; i < PartCount; ++i) {
        EXPECT_STREQ(PartName(i), expected[i]);
        EXPECT_EQ(PartIndexOfName(expected[i]), i);
    }
    // An index just outside either end gives an empty string, not a null pointer.
    EXPECT_STREQ(PartName(-1), "");
    EXPECT_STREQ(PartName(PartCount), "");
    // Lookup is exact: a different case, a trailing space or a longer name that starts with a
    // part's name all give -1. The empty string that PartName returns for a bad index does not
    // lead back to a part either.
    for (const char* name : {"", "Hall", "HALL", "hall ", "HallPart", "greets"}) EXPECT_EQ(PartIndexOfName(name), -1) << name;
    // The limit of 210 seconds in the options table below rests on this value: 209.999 is accepted
    // there and 210 is refused.
    EXPECT_EQ(TimelineEndMs(), 210000);
}

// One command line and what must come of it. Fields that do not apply to the expected result hold
// fillers: 0 and -1 for a refused line, an empty message for a good one.
struct OptionsCase {
    std::vector<std::string> args;
    ShowOptionsResult result;
    int64_t fromMs;       // when Run
    int loopPart;         // when Run
    const char* message;  // a piece of the error line when Usage
};

TEST(ShowOptionsTest, Table)
{
    using R = ShowOptionsResult;
    // Seconds become whole milliseconds, so 12.5 gives 12500, while a part gives both its start
    // and its index, so hell gives 155900 and 4. Arguments count in order: a bad value before
    // --help is still an error, but --help after a good value wins. Signs, exponents and trailing
    // letters are refused even where a general number parser would take them.
    const std::vector<OptionsCase> cases = {
        {{}, R::Run, 0, -1, ""},
        {{"--from", "0"}, R::Run, 0, -1, ""},
        {{"--from", "12.5"}, R::Run, 12500, -1, ""},
        {{"--from", ".25"}, R::Run, 250, -1, ""},
        {{"--from", "209.999"}, R::Run, 209999, -1, ""},
        {{"--part", "opening"}, R::Run, 0, 0, ""},
        {{"--part", "hell"}, R::Run, 155900, 4, ""},
        {{"--part", "finale"}, R::Run, 208000, 6, ""},
        {{"--help"}, R::Help, 0, -1, ""},
        {{"--from", "abc", "--help"}, R::Usage, 0, -1, "--from takes demo seconds"},
        {{"--from", "5", "-h"}, R::Help, 0, -1, ""},
        {{"--from"}, R::Usage, 0, -1, "--from needs a value"},
        {{"--part"}, R::Usage, 0, -1, "--part needs a value"},
        {{"--from", ""}, R::Usage, 0, -1, "--from takes demo seconds from 0 to below 210"},
        {{"--from", "-1"}, R::Usage, 0, -1, "not '-1'"},
        {{"--from", "210"}, R::Usage, 0, -1, "not '210'"},
        {{"--from", "1e3"}, R::Usage, 0, -1, "not '1e3'"},
        {{"--from", "nan"}, R::Usage, 0, -1, "not 'nan'"},
        {{"--from", "inf"}, R::Usage, 0, -1, "not 'inf'"},
        {{"--from", "5s"}, R::Usage, 0, -1, "not '5s'"},
        {{"--from", "+5"}, R::Usage, 0, -1, "not '+5'"},
        {{"--part", "greets"}, R::Usage, 0, -1, "(opening, hall, graveyard, tunnel, hell, candle, finale), not 'greets'"},
        {{"--part", "Hall"}, R::Usage, 0, -1, "not 'Hall'"},
        {{"--from", "5", "--part", "hall"}, R::Usage, 0, -1, "--from and --part cannot be used together"},
        {{"--from", "1", "--from", "2"}, R::Usage, 0, -1, "--from is given twice"},
        {{"--part", "hall", "--part", "hell"}, R::Usage, 0, -1, "--part is given twice"},
        {{"--loop"}, R::Usage, 0, -1, "unknown option '--loop'"},
        {{"90"}, R::Usage, 0, -1, "unknown option '90'"},
    };
    for (const OptionsCase& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        // Names the arguments in a failure message, since all rows share the same checks.
        SCOPED_TRACE(line);
        ShowOptions options;
        options.fromMs = -7;  // untouched unless the arguments are good
        std::string error;
        EXPECT_EQ(ParseShowOptions(c.args, &options, &error), c.result) << error;
        // A Help row is checked by its result alone; the options and the error text are compared
        // only for Run and Usage.
        if (c.result == R::Run) {
            EXPECT_EQ(options.fromMs, c.fromMs);
            EXPECT_EQ(options.loopPart, c.loopPart);
        } else if (c.result == R::Usage) {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
            // The value set before the call must survive, so a refused command line does not leave
            // half-filled options.
            EXPECT_EQ(options.fromMs, -7);
        }
    }
}

// ---- The program -------------------------------------------------------------------------------------------------

struct ProgramRun {
    // Stays -1 if the program was not run or was ended by a signal. A real exit code is 0 to 255,
    // so -1 cannot match an expected one.
    int exitCode = -1;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the show's program in an empty folder (no ve3dinit.conf, no data) with no display at all: anything that
// got as far as start-up would say "Fatal Error".
ProgramRun RunShow(const std::vector<std::string>& args)
{
    ProgramRun run;
    const char* showDir = std::getenv("VORN_SHOW_DIR");
    if (!showDir) return run;
    // The process id keeps test processes that run at the same time out of each other's folders.
    const fs::path dir = fs::temp_directory_path() / ("vorn_options_" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left, which would upset the check
    // for an empty folder at the end.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The && keeps the program from running elsewhere if the folder cannot be entered. The output
    // files have relative names, so they land in this folder too.
    std::string command = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                          "VORN_HEADLESS=1 '" + (fs::path(showDir) / "vorn").string() + "'";
    // The quotes pass each argument through the shell as one word, even an empty one. An argument
    // must not contain a single quote itself.
    for (const std::string& a : args) command += " '" + a + "'";
    command += " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    // The value from system is a wait status, not an exit code: it must be tested for a normal
    // exit and then unpacked.
    if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.out = ReadAll(dir / "out.txt");
    run.err = ReadAll(dir / "err.txt");
    // The two output files are the test's own and must go before the folder is checked for
    // anything the program left.
    fs::remove(dir / "out.txt");
    fs::remove(dir / "err.txt");
    EXPECT_TRUE(fs::is_empty(dir)) << "the show wrote nothing (no screenshots, no caches)";
    fs::remove_all(dir);
    return run;
}

// The program tests skip themselves when this is false, so the parser tests above still run
// without a built program.
bool HaveShow()
{
    const char* showDir = std::getenv("VORN_SHOW_DIR");
    return showDir && fs::exists(fs::path(showDir) / "vorn");
}

TEST(ShowProgramTest, BadOptionsExit2WithOneLineAndTheUsageBeforeAnyWindow)
{
    if (!HaveShow()) GTEST_SKIP() << "no vorn (VORN_SHOW_DIR unset)";
    const std::vector<std::vector<std::string>> cases = {
        {"--from", "x"}, {"--from"}, {"--part", "nowhere"}, {"--from", "1", "--part", "hall"}, {"--fullscreen"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        const ProgramRun run = RunShow(args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix.
        EXPECT_EQ(run.err.rfind("vorn: ", 0), 0u) << run.err;
        // The leading newline requires the usage to start a line of its own after the error line.
        EXPECT_NE(run.err.find("\nusage: vorn "), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Fatal Error"), std::string::npos) << "refused before start-up: " << run.err;
        // A refusal goes to standard error alone, while requested help goes to standard output
        // alone, as the next test checks.
        EXPECT_TRUE(run.out.empty());
    }
}

TEST(ShowProgramTest, HelpListsTheOptionsAndTheKeysOnStandardOutput)
{
    if (!HaveShow()) GTEST_SKIP() << "no vorn (VORN_SHOW_DIR unset)";
    const ProgramRun run = RunShow({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("usage: vorn ", 0), 0u) << run.out;
    for (const char* word : {"--from", "--part", "Space", "Page Up", "Home", "F1", "F11", "F12", "screenshots/"})
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    EXPECT_TRUE(run.err.empty()) << run.err;
}

// The counterpart of the refusals: a valid part name must get past the options, which shows in the
// start-up error and in an exit code other than 2.
TEST(ShowProgramTest, GoodOptionsGoOnToStartUp)
{
    if (!HaveShow()) GTEST_SKIP() << "no vorn (VORN_SHOW_DIR unset)";
    // Without a configuration file start-up fails as the show always did: "Fatal Error" and exit code 0.
    const ProgramRun run = RunShow({"--part", "tunnel"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.err.find("Fatal Error"), std::string::npos) << run.err;
}

}  // namespace

/*
 * Runs vorn-inspect as a separate process and checks its exit code and both output streams. Each
 * configuration text goes into a temporary file that the fixture remembers and deletes afterwards.
 * The printed JSON is split into ordered name and value pairs, so field order is tested as well as
 * values. Further tests cover a file that cannot be opened and the help and usage texts.
 */
#include "tests/tools/inspect/run_tool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Compared by index with the printed members, so the order here is part of the expected output.
const std::vector<std::string> kFields = {
    "width", "height", "bitsPerPixel", "refreshRate", "alpha", "zBufferDepth", "deviceType",
    "hardwareTnl", "fullscreen", "antialiasing", "antialiasingQuality", "vsync",
    "backBufferCount", "dontCare"};

class InspectConfig : public ::testing::Test {
protected:
    // A skip or a failed ASSERT here keeps the test body from running, so no test starts an empty
    // or missing path.
    void SetUp() override {
        tool = InspectPath();
        if (tool.empty()) GTEST_SKIP() << "VORN_SHOW_DIR is not set (CTest sets it)";
        ASSERT_TRUE(fs::exists(tool)) << tool << " is not built";
    }
    void TearDown() override {
        for (const std::string& p : files) std::remove(p.c_str());
    }
    std::string WriteFile(const std::string& contents) {
        const std::string path = (fs::temp_directory_path() /
                                  ("vorn_inspect_conf_" + std::to_string(::getpid()) + "_" +
                                   std::to_string(files.size())))
                                     .string();
        // The unnamed stream is destroyed at the end of this statement, which writes the contents
        // out before the tool opens the file. The push_back then moves the number in the next name
        // on, from _0 to _1.
        std::ofstream(path, std::ios::binary) << contents;
        files.push_back(path);
        return path;
    }
    std::string tool;
    std::vector<std::string> files;
};

// The keys of a flat JSON object of integers, in order of appearance, with their values.
// Fails the test when the text is not exactly one such object.
std::vector<std::pair<std::string, long>> ParseFlatObject(const std::string& text) {
    std::vector<std::pair<std::string, long>> members;
    const std::regex whole(R"(^\s*\{(.*)\}\s*$)");
    std::smatch m;
    if (!std::regex_match(text, m, whole)) {
        ADD_FAILURE() << "not one JSON object: " << text;
        return members;
    }
    const std::string body = m[1];
    // A comma or the end of the body must follow the digits, so a value such as 1.5 is refused.
    const std::regex member(R"re(\s*"([A-Za-z]+)"\s*:\s*(-?[0-9]+)\s*(,|$))re");
    auto it = body.cbegin();
    while (it != body.cend()) {
        std::smatch mm;
        // match_continuous ties the match to the current position; a plain search would skip stray
        // text to reach the next member.
        if (!std::regex_search(it, body.cend(), mm, member, std::regex_constants::match_continuous)) {
            ADD_FAILURE() << "bad member at: " << std::string(it, body.cend());
            break;
        }
        members.emplace_back(mm[1], std::stol(mm[2]));
        it = mm[0].second;
    }
    return members;
}

}  // namespace

TEST_F(InspectConfig, PrintsTheRecordAsJson) {
    struct Case {
        std::string file;
        std::map<std::string, long> nonZero;  // every other field must be 0
    };
    // The empty file must still succeed, with every field 0. An antialiasing of best sets the
    // quality too, while low leaves it 0. 0x83 has three bits set, as many as the settings named
    // in dontcareabout. The last text puts 5000 bytes of 0xff and a line of control characters
    // before a valid setting, which must still be read.
    const std::vector<Case> cases = {
        {"", {}},
        {"resolution = 1024x768\nbpp = 32\nrefresh = 85\nzbufferdepth = 24\ndevice = hal\n"
         "tnl = true\nfullscreen = true\nantialiasing = best\nvsync = true\n"
         "flipchain = triplebuffering\ndontcareabout = bpp, refresh, vsync\n",
         {{"width", 1024}, {"height", 768}, {"bitsPerPixel", 32}, {"refreshRate", 85},
          {"zBufferDepth", 24}, {"deviceType", 1}, {"hardwareTnl", 1}, {"fullscreen", 1},
          {"antialiasing", 1}, {"antialiasingQuality", 1}, {"vsync", 1}, {"backBufferCount", 2},
          {"dontCare", 0x83}}},
        {"device = ref\nrefresh = -60\nantialiasing = low\n",
         {{"deviceType", 2}, {"refreshRate", -60}, {"antialiasing", 1}}},
        {std::string(5000, '\xff') + "\n\x01\x02\x03\nbpp = 16\n", {{"bitsPerPixel", 16}}},
    };
    for (const Case& c : cases) {
        const ToolResult r = RunTool(tool, {"config", WriteFile(c.file)});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const auto members = ParseFlatObject(r.out);
        // Fatal, because the loop below indexes members up to kFields.size().
        ASSERT_EQ(members.size(), kFields.size()) << r.out;
        for (size_t i = 0; i < kFields.size(); ++i) {
            EXPECT_EQ(members[i].first, kFields[i]);
            // A field missing from nonZero is expected to be 0, so a setting that spills into
            // another field fails the test.
            const auto want = c.nonZero.find(kFields[i]);
            EXPECT_EQ(members[i].second, want == c.nonZero.end() ? 0 : want->second)
                << kFields[i] << " in " << r.out;
        }
    }
}

TEST_F(InspectConfig, UnreadableFileIsTheEngineError) {
    const ToolResult r = RunTool(tool, {"config", "/nonexistent/ve3dinit.conf"});
    // A file that cannot be opened gives 1, apart from the 2 of a wrong command line.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "An error occured while initializing the 3D Engine\nReason: Could not open configuration file\n");
}

TEST_F(InspectConfig, HelpAndUsage) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        bool usageOnStdout;  // else on stderr
    };
    // Help that was asked for succeeds on stdout; a missing or unknown command and a wrong number
    // of files fail on stderr.
    const std::vector<Case> cases = {
        {{"--help"}, 0, true},
        {{"config", "--help"}, 0, true},
        {{}, 2, false},
        {{"nosuchcommand"}, 2, false},
        {{"config"}, 2, false},
        {{"config", "a", "b"}, 2, false},
    };
    for (const Case& c : cases) {
        const ToolResult r = RunTool(tool, c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(r.exitCode, c.exitCode) << joined;
        const std::string& shown = c.usageOnStdout ? r.out : r.err;
        const std::string& other = c.usageOnStdout ? r.err : r.out;
        EXPECT_NE(shown.find("usage: vorn-inspect"), std::string::npos) << joined;
        EXPECT_EQ(other, "") << joined;
    }
    // The tool's help lists the command; the command's help names its argument.
    EXPECT_NE(RunTool(tool, {"--help"}).out.find("config"), std::string::npos);
    EXPECT_NE(RunTool(tool, {"config", "--help"}).out.find("vorn-inspect config FILE"),
              std::string::npos);
}

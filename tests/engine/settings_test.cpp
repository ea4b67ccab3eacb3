/*
 * Turns settings text into an EngineSettings value and compares it with one built by hand. In the
 * table test Load supplies the actual value by way of a scratch file, and With supplies the
 * expected one by changing a default value. Other tests cover files that cannot be opened, random
 * bytes and very long lines, and the last one calls the per-line function directly on a struct.
 */
#include "headers/3dari/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A scratch file that is removed again when the test ends.
class TempFile {
public:
    explicit TempFile(const std::string& contents) {
        // The process id keeps test programs running at the same time apart, and the counter keeps
        // files within one process apart.
        path = (fs::temp_directory_path() /
                ("vorn_settings_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
                   .string();
        // Binary mode stops platforms that translate line ends from altering the CRLF rows. The
        // stream is a local, so it is flushed and closed when the constructor returns, before
        // LoadSettings opens the path.
        std::ofstream out(path, std::ios::binary);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;

private:
    static inline int counter = 0;
};

EngineSettings Load(const std::string& contents) {
    // The file has to outlive the call below: it is deleted when f goes out of scope, after the
    // result has been built.
    TempFile f(contents);
    return LoadSettings(f.path);
}

EngineSettings With(void (*set)(EngineSettings&)) {
    EngineSettings s;
    set(s);
    return s;
}

}  // namespace

TEST(Settings, InitExceptionMessage) {
    const EngineInitException e("Could not open configuration file");
    const EngineError& base = e;
    EXPECT_EQ(base.message(),
              "An error occured while initializing the 3D Engine\nReason: Could not open configuration file");
    EXPECT_EQ(base.reason, "Could not open configuration file");
}

TEST(Settings, FileRules) {
    struct Case {
        const char* name;
        // Carries its own length, so the row with a NUL in it keeps the bytes that follow. That
        // row also needs the s suffix, since a plain literal would be cut there.
        std::string file;
        EngineSettings expected;
    };
    // One character after the = is dropped whatever it is: "=_true" gives true, but "=true" loses
    // its t and leaves the default. A resolution with no lower-case x sets both sides, so 800
    // gives 800x800. The dontCare numbers are sums of bits: bpp, refresh and vsync make 0x83, and
    // a blank after bpp spoils only that item, leaving 0x82, so bpp is 0x01.
    const std::vector<Case> cases = {
        {"empty file", "", EngineSettings{}},
        {"comments only", "; a comment\n;another\n\n", EngineSettings{}},
        {"resolution 800x600", "resolution = 800x600\n",
         With([](EngineSettings& s) { s.width = 800; s.height = 600; })},
        {"resolution 800 alone", "resolution = 800\n",
         With([](EngineSettings& s) { s.width = 800; s.height = 800; })},
        {"resolution capital X", "resolution = 800X600\n",
         With([](EngineSettings& s) { s.width = 800; s.height = 800; })},
        {"resolution after first x only", "resolution = 640x480x2\n",
         With([](EngineSettings& s) { s.width = 640; s.height = 480; })},
        {"fullscreen true", "fullscreen = true\n", With([](EngineSettings& s) { s.fullscreen = 1; })},
        {"fullscreen True", "fullscreen = True\n", EngineSettings{}},
        {"fullscreen trailing blank", "fullscreen = true \n", EngineSettings{}},
        {"fullscreen no space after =", "fullscreen =true\n", EngineSettings{}},
        {"fullscreen many spaces", "fullscreen   =    true\n",
         With([](EngineSettings& s) { s.fullscreen = 1; })},
        {"separator is any character", "fullscreen =_true\n",
         With([](EngineSettings& s) { s.fullscreen = 1; })},
        {"indented line ignored", " fullscreen = true\n", EngineSettings{}},
        {"commented line ignored", ";fullscreen = true\n", EngineSettings{}},
        {"no spaces: all key", "fullscreen=true\n", EngineSettings{}},
        {"key is case-sensitive", "Fullscreen = true\n", EngineSettings{}},
        {"CRLF line ends", "fullscreen = true\r\nbpp = 16\r\n",
         With([](EngineSettings& s) { s.fullscreen = 1; s.bitsPerPixel = 16; })},
        {"known key without =", "fullscreen\nresolution\nbpp\n", EngineSettings{}},
        {"= at the end of the line", "bpp =\nvsync = \n", EngineSettings{}},
        {"tnl no", "tnl = no\n", With([](EngineSettings& s) { s.hardwareTnl = 1; })},
        {"tnl false", "tnl = false\n", EngineSettings{}},
        {"device ref / hal", "device = ref\nrefresh = 85\n",
         With([](EngineSettings& s) { s.deviceType = 2; s.refreshRate = 85; })},
        {"device other word", "device = hal\n", With([](EngineSettings& s) { s.deviceType = 1; })},
        {"antialiasing none keeps quality", "antialiasing = best\nantialiasing = none\n",
         With([](EngineSettings& s) { s.antialiasingQuality = 1; })},
        {"antialiasing speed", "antialiasing = speed\n",
         With([](EngineSettings& s) { s.antialiasing = 1; })},
        {"antialiasing low", "antialiasing = best\nantialiasing = low\n",
         With([](EngineSettings& s) { s.antialiasing = 1; })},
        {"flipchain", "flipchain = triplebuffering\nvsync = true\nzbufferdepth = 24\n",
         With([](EngineSettings& s) { s.backBufferCount = 2; s.vsync = 1; s.zBufferDepth = 24; })},
        {"flipchain other word", "flipchain = double\n",
         With([](EngineSettings& s) { s.backBufferCount = 1; })},
        {"dontcare comma space", "dontcareabout = bpp, refresh, vsync\n",
         With([](EngineSettings& s) { s.dontCare = 0x83; })},
        {"dontcare comma alone", "dontcareabout = bpp,refresh,vsync\n",
         With([](EngineSettings& s) { s.dontCare = 0x83; })},
        {"dontcare blank before comma", "dontcareabout = bpp , refresh, vsync\n",
         With([](EngineSettings& s) { s.dontCare = 0x82; })},
        {"dontcare trailing comma", "dontcareabout = bpp, refresh, vsync, \n",
         With([](EngineSettings& s) { s.dontCare = 0x83; })},
        {"dontcare later line replaces", "dontcareabout = bpp, refresh, vsync\ndontcareabout = tnl\n",
         With([](EngineSettings& s) { s.dontCare = 0x10; })},
        {"dontcare all eight", "dontcareabout = bpp, refresh, alpha, zbufferdepth, tnl, flipchain, aamode, vsync\n",
         With([](EngineSettings& s) { s.dontCare = 0xFF; })},
        {"dontcare leading commas", "dontcareabout = ,, ,alpha,,aamode\n",
         With([](EngineSettings& s) { s.dontCare = 0x44; })},
        {"bpp with words after", "bpp = 32 bits please\n",
         With([](EngineSettings& s) { s.bitsPerPixel = 32; })},
        {"bpp without digits", "bpp = 32\nbpp = many\n", EngineSettings{}},
        {"signed and saturated numbers", "refresh = -60\nbpp = +16\nzbufferdepth = 99999999999999\n",
         With([](EngineSettings& s) { s.refreshRate = -60; s.bitsPerPixel = 16; s.zBufferDepth = 2147483647; })},
        {"last key wins", "bpp = 16\nbpp = 32\n", With([](EngineSettings& s) { s.bitsPerPixel = 32; })},
        {"last line without line feed is not interpreted", "bpp = 16\nvsync = true",
         With([](EngineSettings& s) { s.bitsPerPixel = 16; })},
        {"single unterminated line", "fullscreen = true", EngineSettings{}},
        {"NUL is an ordinary character", "fullscreen = true\0x\nvsync = true\n"s,
         With([](EngineSettings& s) { s.vsync = 1; })},
    };
    for (const Case& c : cases) {
        const EngineSettings got = Load(c.file);
        // A failed check does not stop the loop, so one run reports each failing row by name.
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(Settings, ShippedConfigurationStartsWindowed) {
    const char* source = std::getenv("VORN_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "VORN_SOURCE_DIR not set";
    const EngineSettings s = LoadSettings(std::string(source) + "/config/ve3dinit.conf");
    EXPECT_GT(s.width, 0);
    EXPECT_GT(s.height, 0);
    EXPECT_NE(s.deviceType, 0);
    EXPECT_EQ(s.fullscreen, 0);
}

TEST(Settings, MissingOrUnreadableFileThrows) {
    const std::string missing = (fs::temp_directory_path() / "vorn_settings_no_such_file").string();
    // On Linux a directory can be opened for reading and fails only at the first read, so a loader
    // that checked just the open would miss this case. Both paths must end in the same reason.
    const std::string directory = fs::temp_directory_path().string();
    for (const std::string& path : {missing, directory}) {
        try {
            LoadSettings(path);
            ADD_FAILURE() << "no exception for " << path;
        } catch (const EngineError& e) {
            EXPECT_EQ(e.reason, "Could not open configuration file") << path;
        }
    }
}

TEST(Settings, BinaryAndInvalidLinesMapWithoutCrash) {
    // Random bytes, with a valid setting line buried in the middle of them.
    std::mt19937 gen(1234);
    std::string junk;
    // The seed is fixed and the standard specifies the output of mt19937, so the same 200,000
    // bytes come out on each run and a failure can be repeated.
    for (int i = 0; i < 200000; ++i) junk.push_back(static_cast<char>(gen() & 0xFF));
    // The line feed before bpp closes the last junk line so that the key starts its own line. The
    // one at the end makes the final junk line count, because an unterminated line is ignored.
    const std::string file = junk + "\nbpp = 24\n" + junk + "\n";
    EngineSettings s = Load(file);
    EXPECT_EQ(s.bitsPerPixel, 24);

    // Lines of known keys with broken values.
    s = Load("resolution = x\nresolution = \xff\xfe\nrefresh = --5\nbpp = \t 7\ndontcareabout = ,\n");
    // A value without digits reads as 0 on either side of the x. Likewise the second sign in "--5"
    // stops the number before its digit, while the blanks and tab before 7 are skipped.
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.height, 0);
    EXPECT_EQ(s.refreshRate, 0);
    EXPECT_EQ(s.bitsPerPixel, 7);
    EXPECT_EQ(s.dontCare, 0);
}

TEST(Settings, HugeLinesAreRead) {
    // 100 MB on one line of an unknown key, then a real setting; and a huge value of a
    // known key, which still reads its number.
    std::string file(100u << 20, 'a');
    // The leading line feed ends the line of 104,857,600 bytes; without it vsync would be part of
    // the unknown key.
    file += "\nvsync = true\nrefresh = 75";
    file.append(10u << 20, ' ');
    file += "\ndontcareabout = ";
    // Each pair is an item holding nothing but a carriage return. Together with the next loop this
    // puts 1,200,000 commas before tnl, so a scan that recursed once per separator could exhaust
    // the stack.
    for (int i = 0; i < 200000; ++i) file += "\r,";
    for (int i = 0; i < 1000000; ++i) file += ", ";  // a long run of separators before an item
    file += "tnl\n";
    const EngineSettings s = Load(file);
    EXPECT_EQ(s.vsync, 1);
    EXPECT_EQ(s.refreshRate, 75);
    EXPECT_EQ(s.dontCare, DontCare_Tnl);
}

TEST(Settings, LineRulesWithoutFile) {
    EngineSettings s;
    // There is no line feed here, unlike in a file: the function takes a line already split off.
    // Both calls change the same struct, so the size set first must still be there after the
    // second.
    ApplySettingsLine(s, "resolution = 1024x768");
    ApplySettingsLine(s, "dontcareabout = aamode\rvsync");
    EXPECT_EQ(s.width, 1024);
    EXPECT_EQ(s.height, 768);
    // A carriage return inside an item ends it for the list's scan: "vsync" still counts.
    EXPECT_EQ(s.dontCare, DontCare_Vsync);
}

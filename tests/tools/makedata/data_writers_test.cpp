// Every data writer, run twice into two fresh folders, writes the same files with the same bytes:
// nothing depends on the time, the folder or unseeded randomness. Covers each scene as it joins
// the table.
#include "tools/makedata/data_writers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace makedata {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::vector<char>> ReadTree(const fs::path& root)
{
    std::map<std::string, std::vector<char>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[fs::relative(entry.path(), root).string()] =
            std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

TEST(DataWriters, EveryWriterWritesTheSameBytesTwice)
{
    const fs::path base = fs::temp_directory_path() / ("vorn_writers_twice_" + std::to_string(::getpid()));
    const fs::path first = base / "first", second = base / "second";
    for (const DataWriter& w : DataWriters()) {
        SCOPED_TRACE(w.what);
        fs::remove_all(base);
        std::string error;
        ASSERT_TRUE(w.write(first.string(), error)) << error;
        ASSERT_TRUE(w.write(second.string(), error)) << error;
        const auto a = ReadTree(first), b = ReadTree(second);
        EXPECT_FALSE(a.empty()) << "the writer wrote nothing";
        ASSERT_EQ(a.size(), b.size());
        for (const auto& [name, bytes] : a) {
            auto other = b.find(name);
            ASSERT_NE(other, b.end()) << name;
            EXPECT_TRUE(bytes == other->second) << name << " differs between runs";
        }
    }
    fs::remove_all(base);
}

}  // namespace
}  // namespace makedata

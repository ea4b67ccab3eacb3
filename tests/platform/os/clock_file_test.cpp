/*
 * Exercises the performance counter with its replaceable source, and the file calls against a real
 * file in the test's temporary directory. The clock tests read through the global query functions
 * while scoped objects swap the source underneath them. The file tests share one fixture path:
 * they open, use and close handles on it in turn, and the fixture deletes the file afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "platform/os/clock.h"
#include "platform/os/file.h"

namespace {

TEST(Clock, RealCounterIsNanosecondsAndMonotonic)
{
    EXPECT_EQ(QueryPerformanceFrequency(), 1000000000);
    int64_t a = QueryPerformanceCounter();
    Sleep(5);
    int64_t b = QueryPerformanceCounter();
    // 5 ms is 5,000,000 ns at this frequency. Only the lower bound is checked, because a sleep may
    // last longer on a busy machine.
    EXPECT_GE(b - a, 5000000);
}

TEST(Clock, VirtualClockReplacesTheCounterUntilRemoved)
{
    VirtualClock clock(3579545);
    clock.SetCount(1000);
    {
        ScopedCounterSource use(&clock);
        EXPECT_EQ(QueryPerformanceFrequency(), 3579545);
        EXPECT_EQ(QueryPerformanceCounter(), 1000);
        clock.AdvanceMs(10);  // 35795.45 counts, rounded down
        EXPECT_EQ(QueryPerformanceCounter(), 1000 + 35795);
        VirtualClock inner(1000);
        {
            ScopedCounterSource nested(&inner);
            EXPECT_EQ(QueryPerformanceFrequency(), 1000);
        }
        // Leaving the inner scope has to bring back the outer virtual clock, not the real counter,
        // so scoped sources nest like a stack.
        EXPECT_EQ(QueryPerformanceFrequency(), 3579545);
    }
    EXPECT_EQ(QueryPerformanceFrequency(), 1000000000);
}

class FileTest : public testing::Test {
protected:
    // The process id keeps test processes that run side by side from sharing a file.
    std::string path = testing::TempDir() + "vorn_file_" + std::to_string(::getpid());
    void TearDown() override { ::unlink(path.c_str()); }
};

TEST_F(FileTest, WriteReadSeekAndSize)
{
    FileHandle f = OpenFile(path.c_str(), FileAccess::Write, FileCreation::CreateAlways);
    ASSERT_NE(f, InvalidFile);
    uint32_t n = 0;
    EXPECT_TRUE(WriteFile(f, "abcdef", 6, &n));
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(FileSize(f), 6);
    EXPECT_TRUE(FlushFile(f));
    EXPECT_TRUE(CloseFile(f));

    f = OpenFile(path.c_str(), FileAccess::Read, FileCreation::OpenExisting);
    ASSERT_NE(f, InvalidFile);
    char buf[8] = {};
    EXPECT_TRUE(ReadFile(f, buf, 2, &n));
    EXPECT_EQ(std::string(buf, n), "ab");
    // Two bytes are already read, so moving 2 on from position 2 gives 4 and leaves only "ef" for
    // the next read.
    EXPECT_EQ(SeekFile(f, 2, SeekOrigin::Current), 4);
    EXPECT_TRUE(ReadFile(f, buf, 8, &n));  // short read at the end is no error
    EXPECT_EQ(std::string(buf, n), "ef");
    EXPECT_EQ(SeekFile(f, 100, SeekOrigin::Begin), 100);  // past the end is allowed ...
    EXPECT_TRUE(ReadFile(f, buf, 4, &n));
    EXPECT_EQ(n, 0u);                                       // ... and the next read comes back empty
    EXPECT_EQ(SeekFile(f, -1, SeekOrigin::Begin), -1);      // before the start is not
    // The end is at 6, so -2 from there is position 4.
    EXPECT_EQ(SeekFile(f, -2, SeekOrigin::End), 4);
    EXPECT_TRUE(CloseFile(f));

    // CreateAlways empties an existing file; OpenAlways keeps it.
    f = OpenFile(path.c_str(), FileAccess::ReadWrite, FileCreation::OpenAlways);
    EXPECT_EQ(FileSize(f), 6);
    CloseFile(f);
    f = OpenFile(path.c_str(), FileAccess::ReadWrite, FileCreation::CreateAlways);
    EXPECT_EQ(FileSize(f), 0);
    CloseFile(f);
}

TEST_F(FileTest, FailuresReturnTheFailureResult)
{
    EXPECT_EQ(OpenFile((path + "_missing").c_str(), FileAccess::Read, FileCreation::OpenExisting), InvalidFile);
    // A directory has to be refused explicitly: POSIX open alone would accept one for reading.
    EXPECT_EQ(OpenFile(testing::TempDir().c_str(), FileAccess::Read, FileCreation::OpenExisting), InvalidFile);
    EXPECT_EQ(OpenFile(nullptr, FileAccess::Read, FileCreation::OpenExisting), InvalidFile);
    char buf[4];
    // Starts at a non-zero value so that the 0 below proves the failed read wrote the count.
    uint32_t n = 99;
    EXPECT_FALSE(ReadFile(InvalidFile, buf, 4, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(WriteFile(InvalidFile, buf, 4, &n));
    EXPECT_EQ(SeekFile(InvalidFile, 0, SeekOrigin::Begin), -1);
    EXPECT_EQ(FileSize(InvalidFile), -1);
    EXPECT_FALSE(CloseFile(InvalidFile));
    EXPECT_FALSE(FlushFile(InvalidFile));
    // Writing through a read-only handle fails.
    FileHandle f = OpenFile(path.c_str(), FileAccess::Write, FileCreation::CreateAlways);
    // The file has to exist before the read-only open, so that the write then fails because of the
    // access mode.
    CloseFile(f);
    f = OpenFile(path.c_str(), FileAccess::Read, FileCreation::OpenExisting);
    EXPECT_FALSE(WriteFile(f, "x", 1, &n));
    CloseFile(f);
}

}  // namespace

/*
 * Checks the binary readers and writers against small files in a temporary folder. Reading tests
 * assemble their input with the byte helpers, let WithFile open and close it, and inspect the
 * state shared through TheFileReader(). Its position counts bytes asked for, not bytes received,
 * and its eof flag goes on at the first short read and stays on until Restart or the next
 * OpenForReading. Writing tests send values through a FileWriter, call Finish before the handle is
 * closed, and then compare the bytes or read the values back.
 */
#include "headers/3dari/binaryfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<byte>;

// The process id in the folder name keeps test processes running at the same time apart. Within
// one process, equal names mean the same file.
fs::path TempPath(const std::string& name)
{
    const fs::path folder = fs::temp_directory_path() / ("vorn_binaryfile_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder / name;
}

// Truncation removes a longer file left by an earlier row. The stream closes on return, so the
// bytes are written out before the caller opens the path.
fs::path WriteBytes(const std::string& name, const Bytes& bytes)
{
    const fs::path path = TempPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Stream buffer iterators take the bytes raw; formatted extraction would skip whitespace values.
Bytes ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Emits the low byte of the bit pattern first, so the result is little-endian on any host: 1.0f,
// which is 0x3F800000, becomes 00 00 80 3F.
Bytes FloatBytes(std::initializer_list<float> values)
{
    Bytes bytes;
    for (float v : values) {
        dword bits;
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<byte>(bits >> (8 * i)));
    }
    return bytes;
}

// Builds a 6-byte header: a word id, then a dword length. The length counts the header itself, so
// 10 announces 4 payload bytes. It is not checked against what follows, which lets tests state
// false lengths.
Bytes Chunk(word id, dword length)
{
    return {static_cast<byte>(id), static_cast<byte>(id >> 8), static_cast<byte>(length),
            static_cast<byte>(length >> 8), static_cast<byte>(length >> 16), static_cast<byte>(length >> 24)};
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Opens the bytes as a file for reading, runs `body`, closes.
void WithFile(const Bytes& bytes, const std::function<void(FileHandle)>& body)
{
    const fs::path path = WriteBytes("input.bin", bytes);
    const FileHandle file = OpenForReading(path.string());
    // A fatal assertion leaves only the function it stands in. Here it skips `body`; one inside
    // `body` still lets CloseFile run.
    ASSERT_NE(file, InvalidFile);
    body(file);
    CloseFile(file);
}

}  // namespace

TEST(BinaryFile, ReadsAdvanceThePositionAndFlagShortReads)
{
    struct Case {
        const char* what;
        Bytes bytes;
        std::function<void(FileHandle)> readAndCheck;
        // Counts the bytes requested: a word from a one-byte file ends at 2, and "ab" without its
        // zero ends at 3, because the read that met the end counts too.
        dword position;
        byte eof;
    };
    const Case cases[] = {
        {"byte", {0xFE, 7}, [](FileHandle f) { EXPECT_EQ(ReadByte(f), 0xFE); }, 1, 0},
        {"word is little-endian", {0x34, 0x12}, [](FileHandle f) { EXPECT_EQ(ReadWord(f), 0x1234); }, 2, 0},
        {"dword is little-endian", {0x78, 0x56, 0x34, 0x12}, [](FileHandle f) { EXPECT_EQ(ReadDword(f), 0x12345678u); }, 4, 0},
        {"float", FloatBytes({-1.5f}), [](FileHandle f) { EXPECT_EQ(ReadFloat(f), -1.5f); }, 4, 0},
        {"vector as stored", FloatBytes({1, 2, 3}), [](FileHandle f) { EXPECT_EQ(ReadVector(f, false), Vector3(1, 2, 3)); }, 12, 0},
        {"vector with y and z exchanged", FloatBytes({1, 2, 3}), [](FileHandle f) { EXPECT_EQ(ReadVector(f, true), Vector3(1, 3, 2)); }, 12, 0},
        {"string consumes its zero", {0x61, 0x62, 0, 0x63}, [](FileHandle f) { EXPECT_EQ(ReadString(f), "ab"); }, 3, 0},
        {"empty string", {0, 0x63}, [](FileHandle f) { EXPECT_EQ(ReadString(f), ""); }, 1, 0},
        {"string ended by the end of file", {0x61, 0x62}, [](FileHandle f) { EXPECT_EQ(ReadString(f), "ab"); }, 3, 1},
        {"word with one byte left", {0x05}, [](FileHandle f) { ReadWord(f); }, 2, 1},
        {"dword from an empty file", {}, [](FileHandle f) { EXPECT_EQ(ReadDword(f), 0u); }, 4, 1},
        {"chunk header", Chunk(0x4D4D, 0x01020304), [](FileHandle f) {
             const ChunkHeader h = ReadChunkHeader(f);
             EXPECT_EQ(h.id, 0x4D4D);
             EXPECT_EQ(h.length, 0x01020304u);
         }, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row opens its file anew, which has to clear an eof left by the row before.
        WithFile(c.bytes, [&](FileHandle file) {
            c.readAndCheck(file);
            EXPECT_EQ(TheFileReader().readPosition, c.position);
            EXPECT_EQ(TheFileReader().eof, c.eof);
        });
    }
}

TEST(BinaryFile, EofStaysSetUntilRestart)
{
    WithFile({1}, [](FileHandle file) {
        ReadWord(file);
        EXPECT_EQ(TheFileReader().eof, 1);
        // The flag is sticky, so a caller can read a whole record and test it once afterwards.
        ReadByte(file);
        EXPECT_EQ(TheFileReader().eof, 1);
        TheFileReader().Restart(file);
        EXPECT_EQ(TheFileReader().eof, 0);
        EXPECT_EQ(TheFileReader().readPosition, 0u);
    });
}

TEST(BinaryFile, SkipsCountTowardThePositionEvenPastTheEnd)
{
    const Bytes bytes = Concat({Chunk(0x1000, 10), {1, 2, 3, 4}, {9, 8}});
    WithFile(bytes, [](FileHandle file) {
        const ChunkHeader h = ReadChunkHeader(file);
        // The header has been read and is part of the length, so 10 - 6 = 4 bytes are skipped and
        // the reader stands on the 9.
        SkipChunk(file, h);
        EXPECT_EQ(TheFileReader().readPosition, 10u);
        EXPECT_EQ(ReadByte(file), 9);
        // The file has 12 bytes; the position still moves from 11 to 111. Only the read that
        // follows finds nothing, sets eof and counts one more.
        Skip(file, 100);
        EXPECT_EQ(TheFileReader().readPosition, 111u);
        EXPECT_EQ(TheFileReader().eof, 0);  // seeking alone finds nothing short
        ReadByte(file);
        EXPECT_EQ(TheFileReader().eof, 1);
        EXPECT_EQ(TheFileReader().readPosition, 112u);
    });
}

// A successful search leaves the reader behind the header, at the payload: in the second row 10 +
// 6 bytes are passed and 6 more read, giving 22. A length below 6 cannot be stepped over, since 0
// - 6 would lead back to the same header, so the search must stop there.
TEST(BinaryFile, FindChunkCases)
{
    struct Case {
        const char* what;
        Bytes bytes;
        bool found;
        dword position;  // after the call, when found
        byte next;       // first payload byte of the found chunk
    };
    const Case cases[] = {
        {"first chunk", Concat({Chunk(0x3D3D, 7), {0xAA}}), true, 6, 0xAA},
        {"after skipping two", Concat({Chunk(0x0002, 10), {0, 0, 0, 0}, Chunk(0x0100, 6), Chunk(0x3D3D, 8), {0xBB, 0}}), true, 22, 0xBB},
        {"absent", Concat({Chunk(0x0002, 10), {0, 0, 0, 0}, Chunk(0x0100, 6)}), false, 0, 0},
        {"absent in an empty file", {}, false, 0, 0},
        {"a chunk shorter than its header ends the search", Concat({Chunk(0x0002, 0), Chunk(0x3D3D, 6)}), false, 0, 0},
        {"a length past the end of the file", Concat({Chunk(0x0002, 0x7FFFFFFF), Chunk(0x3D3D, 6)}), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WithFile(c.bytes, [&](FileHandle file) {
            EXPECT_EQ(FindChunk(file, 0x3D3D), c.found);
            if (c.found) {
                EXPECT_EQ(TheFileReader().readPosition, c.position);
                EXPECT_EQ(TheFileReader().eof, 0);
                EXPECT_EQ(ReadByte(file), c.next);
            } else {
                // However the search fails, the flag is on afterwards, so a caller must Restart
                // before searching the same file again.
                EXPECT_EQ(TheFileReader().eof, 1);
            }
        });
    }
}

TEST(BinaryFile, BufferedReadsAndSkipsMatchTheFileAnywhere)
{
    // A file several buffers long, walked with random reads and skips of every size:
    // each value must be the one at the reader's own position.
    Bytes bytes(300000);
    // Without the i >> 8 term the pattern would repeat every 256 bytes, and a read off by such a
    // multiple would go unnoticed.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<byte>((i * 131u) ^ (i >> 8));
    WithFile(bytes, [&](FileHandle file) {
        // The fixed seed gives the same walk in each run, so a failure can be repeated.
        std::mt19937 random(5);
        dword position = 0;
        // Four bytes must remain, so no read comes up short. A long skip may pass the end and
        // finish the walk.
        while (position + 4 <= bytes.size()) {
            const unsigned choice = random() % 4;
            if (choice == 0) {
                // Mostly short skips inside the buffer, now and then a long one past it.
                const dword distance = random() % (random() % 8 == 0 ? 100000 : 300);
                Skip(file, distance);
                position += distance;
                continue;
            }
            const dword expected = bytes[position] | (bytes[position + 1] << 8) | (bytes[position + 2] << 16) |
                                   (static_cast<dword>(bytes[position + 3]) << 24);
            ASSERT_EQ(ReadDword(file), expected) << "at " << position;
            position += 4;
            ASSERT_EQ(TheFileReader().readPosition, position);
        }
        // Holds even if the last skip went past the end, because skipping alone does not set the
        // flag.
        EXPECT_EQ(TheFileReader().eof, 0);
    });
}

TEST(BinaryFile, OpeningAnotherFileForgetsBufferedBytes)
{
    // File descriptors are reused, so the second file may get the first one's handle.
    const fs::path first = WriteBytes("first.bin", {1, 2, 3, 4});
    const fs::path second = WriteBytes("second.bin", {9, 8, 7, 6});
    FileHandle file = OpenForReading(first.string());
    EXPECT_EQ(ReadByte(file), 1);
    CloseFile(file);
    file = OpenForReading(second.string());
    // If buffered bytes were matched by handle alone, a reused handle would yield 2, the next byte
    // of the first file.
    EXPECT_EQ(ReadByte(file), 9);
    EXPECT_EQ(TheFileReader().readPosition, 1u);
    CloseFile(file);
    EXPECT_EQ(OpenForReading(TempPath("missing.bin").string()), InvalidFile);
}

TEST(BinaryFile, WritersProduceLittleEndianBytes)
{
    const fs::path path = TempPath("written.bin");
    const FileHandle file = OpenFile(path.c_str(), FileAccess::Write, FileCreation::CreateAlways);
    ASSERT_NE(file, InvalidFile);
    // Marker values that no writer call below may disturb.
    TheFileReader().eof = 1;
    TheFileReader().readPosition = 77;
    {
        FileWriter writer(file);
        WriteDword(writer, 0x11223344u);
        WriteFloat(writer, 1.0f);
        WriteString(writer, "abc");
        // An empty string still writes its terminating zero, hence the two zeros at the end of the
        // expected bytes.
        WriteString(writer, "");
        EXPECT_TRUE(writer.Finish());
    }
    CloseFile(file);
    // Writing leaves the reading state alone.
    EXPECT_EQ(TheFileReader().eof, 1);
    EXPECT_EQ(TheFileReader().readPosition, 77u);
    const Bytes expected = {0x44, 0x33, 0x22, 0x11, 0x00, 0x00, 0x80, 0x3F, 'a', 'b', 'c', 0, 0};
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST(BinaryFile, LargeWritesRoundTripThroughTheReaders)
{
    const fs::path path = TempPath("large.bin");
    const FileHandle out = OpenFile(path.c_str(), FileAccess::Write, FileCreation::CreateAlways);
    ASSERT_NE(out, InvalidFile);
    {
        FileWriter writer(out);
        // The values alone take 400000 bytes. The multiplication wraps modulo 2^32, which is well
        // defined for dword, so the reading loop can recompute it. The strings vary in length and
        // shift the alignment of what follows them.
        for (dword i = 0; i < 50000; ++i) {
            WriteDword(writer, i * 2654435761u);
            WriteFloat(writer, static_cast<float>(i) * 0.25f);
            if (i % 1000 == 0)
                WriteString(writer, "mesh" + std::to_string(i));
        }
        EXPECT_TRUE(writer.Finish());
    }
    CloseFile(out);

    const FileHandle in = OpenForReading(path.string());
    ASSERT_NE(in, InvalidFile);
    for (dword i = 0; i < 50000; ++i) {
        ASSERT_EQ(ReadDword(in), i * 2654435761u);
        ASSERT_EQ(ReadFloat(in), static_cast<float>(i) * 0.25f);
        if (i % 1000 == 0) {
            ASSERT_EQ(ReadString(in), "mesh" + std::to_string(i));
        }
    }
    EXPECT_EQ(TheFileReader().eof, 0);
    // One read too many must fail, which shows that the file holds nothing beyond the values
    // written.
    ReadByte(in);
    EXPECT_EQ(TheFileReader().eof, 1);
    CloseFile(in);
}

TEST(BinaryFile, AFailedWriteIsReported)
{
    FileWriter toNothing(InvalidFile);
    WriteDword(toNothing, 1);
    // The outcome is asked of Finish, once all bytes have been handed over.
    EXPECT_FALSE(toNothing.Finish());

    // A file opened for reading only refuses the bytes.
    const fs::path path = WriteBytes("readonly.bin", {1});
    const FileHandle file = OpenFile(path.c_str(), FileAccess::Read, FileCreation::OpenExisting);
    ASSERT_NE(file, InvalidFile);
    {
        // The inner scope ends the writer before its handle is closed.
        FileWriter writer(file);
        WriteString(writer, "abc");
        EXPECT_FALSE(writer.Finish());
        EXPECT_TRUE(writer.Failed());
    }
    CloseFile(file);
}

/*
 * Turns the platform's file calls into exact sequential reading and buffered writing. Typed reads
 * assemble their values from bytes that FileReader::Read copies out of a buffered window, and
 * skips either move inside that window or seek the platform file. The free read functions share
 * one static reader, so a file opened other than through OpenForReading needs Restart first. Each
 * FileWriter keeps its own buffer and shares nothing with the reader.
 */
#include "headers/3dari/binaryfile.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t WriteBufferSize = 64 * 1024;

}  // namespace

void FileReader::Restart(FileHandle file)
{
    eof = 0;
    readPosition = 0;
    bufferedFile = file;
    // Dropped even if the handle equals the last one: a closed file's handle value may be reused.
    bufferStart = 0;
    bufferEnd = 0;
}

bool FileReader::Refill(FileHandle file)
{
    bufferStart = 0;
    bufferEnd = 0;
    uint32_t got = 0;
    // A failed read counts as zero bytes, so Read treats an error like the end of the file.
    if (!ReadFile(file, buffer.data(), static_cast<uint32_t>(buffer.size()), &got))
        got = 0;
    bufferEnd = got;
    return got > 0;
}

void FileReader::Read(FileHandle file, void* out, std::size_t count)
{
    readPosition += static_cast<dword>(count);
    if (file != bufferedFile) {
        // Bytes read ahead from another file are of no use here.
        bufferedFile = file;
        bufferStart = bufferEnd = 0;
    }
    byte* target = static_cast<byte*>(out);
    while (count > 0) {
        // Refills only an empty window: with 4 bytes buffered and 10 wanted, 4 are copied, then 6
        // after the refill.
        if (bufferStart == bufferEnd && !Refill(file)) {
            std::memset(target, 0, count);
            eof = 1;
            return;
        }
        const std::size_t take = std::min(count, bufferEnd - bufferStart);
        std::memcpy(target, buffer.data() + bufferStart, take);
        bufferStart += take;
        target += take;
        count -= take;
    }
}

void FileReader::Skip(FileHandle file, dword count)
{
    readPosition += count;
    if (file == bufferedFile && count <= bufferEnd - bufferStart) {
        bufferStart += count;
        return;
    }
    // The platform's position is ahead of ours by what is still buffered.
    const int64_t ahead = file == bufferedFile ? static_cast<int64_t>(bufferEnd - bufferStart) : 0;
    // With 50 bytes buffered, a skip of 80 seeks 30 forward. The 64-bit type keeps large counts
    // positive.
    SeekFile(file, static_cast<int64_t>(count) - ahead, SeekOrigin::Current);
    bufferedFile = file;
    bufferStart = bufferEnd = 0;
}

FileReader& TheFileReader()
{
    static FileReader reader;
    return reader;
}

FileHandle OpenForReading(const std::string& path)
{
    const FileHandle file = OpenFile(path.c_str(), FileAccess::Read, FileCreation::OpenExisting);
    if (file != InvalidFile)
        TheFileReader().Restart(file);
    return file;
}

byte ReadByte(FileHandle file)
{
    byte b[1];
    TheFileReader().Read(file, b, 1);
    return b[0];
}

word ReadWord(FileHandle file)
{
    byte b[2];
    TheFileReader().Read(file, b, 2);
    return static_cast<word>(b[0] | (b[1] << 8));
}

dword ReadDword(FileHandle file)
{
    byte b[4];
    TheFileReader().Read(file, b, 4);
    // Each byte is widened before shifting; as an int, a high byte of 0x80 or more would reach the
    // sign bit.
    return static_cast<dword>(b[0]) | (static_cast<dword>(b[1]) << 8) | (static_cast<dword>(b[2]) << 16) |
           (static_cast<dword>(b[3]) << 24);
}

float ReadFloat(FileHandle file)
{
    const dword bits = ReadDword(file);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

Vector3 ReadVector(FileHandle file, bool swapYZ)
{
    // Separate statements fix the file order; constructor arguments may be evaluated in any order.
    const float f1 = ReadFloat(file);
    const float f2 = ReadFloat(file);
    const float f3 = ReadFloat(file);
    return swapYZ ? Vector3(f1, f3, f2) : Vector3(f1, f2, f3);
}

std::string ReadString(FileHandle file)
{
    std::string text;
    FileReader& reader = TheFileReader();
    for (;;) {
        const byte c = ReadByte(file);
        if (c == 0 || reader.eof)
            return text;
        text.push_back(static_cast<char>(c));
    }
}

ChunkHeader ReadChunkHeader(FileHandle file)
{
    ChunkHeader header;
    header.id = ReadWord(file);
    header.length = ReadDword(file);
    return header;
}

void SkipChunk(FileHandle file, const ChunkHeader& header)
{
    if (header.length < ChunkHeaderSize) {
        // No chunk is shorter than its header: the walk cannot find the next one.
        TheFileReader().eof = 1;
        return;
    }
    // The check above keeps this unsigned subtraction from wrapping; a length of exactly 6 skips
    // nothing.
    TheFileReader().Skip(file, header.length - ChunkHeaderSize);
}

void Skip(FileHandle file, dword count)
{
    TheFileReader().Skip(file, count);
}

bool FindChunk(FileHandle file, word id)
{
    FileReader& reader = TheFileReader();
    for (;;) {
        const ChunkHeader header = ReadChunkHeader(file);
        // Tested before the id, because a header read past the end is zero-filled and would match
        // id 0.
        if (reader.eof)
            return false;
        if (header.id == id)
            return true;
        SkipChunk(file, header);
    }
}

FileWriter::FileWriter(FileHandle file_) : file(file_)
{
    buffer.reserve(WriteBufferSize);
}

FileWriter::~FileWriter()
{
    // A failure here goes unreported; call Finish first to learn of it.
    Flush();
}

void FileWriter::Write(const void* data, std::size_t count)
{
    const byte* bytes = static_cast<const byte*>(data);
    while (count > 0) {
        // 70000 bytes into an empty buffer go as 65536, a flush, then 4464 left waiting.
        if (buffer.size() == WriteBufferSize)
            Flush();
        const std::size_t take = std::min(count, WriteBufferSize - buffer.size());
        buffer.insert(buffer.end(), bytes, bytes + take);
        bytes += take;
        count -= take;
    }
}

void FileWriter::Flush()
{
    if (!buffer.empty() && !failed) {
        uint32_t written = 0;
        if (!WriteFile(file, buffer.data(), static_cast<uint32_t>(buffer.size()), &written) ||
            written != buffer.size())
            failed = true;
    }
    // Cleared after a failure too; a full buffer would leave Write's loop without room and never
    // ending.
    buffer.clear();
}

bool FileWriter::Finish()
{
    Flush();
    return !failed;
}

void WriteDword(FileWriter& file, dword value)
{
    // Shifts fix the byte order on any host: 0x12345678 is stored as 78 56 34 12.
    const byte b[4] = {static_cast<byte>(value), static_cast<byte>(value >> 8), static_cast<byte>(value >> 16),
                       static_cast<byte>(value >> 24)};
    file.Write(b, sizeof b);
}

void WriteFloat(FileWriter& file, float value)
{
    dword bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteDword(file, bits);
}

void WriteString(FileWriter& file, const std::string& text)
{
    file.Write(text.data(), text.size());
    const byte zero = 0;
    file.Write(&zero, 1);
}

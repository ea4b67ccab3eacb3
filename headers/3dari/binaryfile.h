// Binary file helpers: little-endian reads and writes for the scene loader and the
// normals cache.
//
// What it does: the read helpers take an open file handle and share one reading state,
// the FileReader returned by TheFileReader(): `eof`, set to 1 by any read that obtains
// fewer bytes than it asked for and never cleared by a helper, and `readPosition`, which
// grows by the number of bytes every read asked for and by the distance of every skip
// (even a skip past the end of the file; the next read then sets `eof`). Chunked files
// are walked by comparing readPosition with chunk lengths, so the counter is exact.
// Whoever opens a file for reading calls Restart(file) on the reader before the first
// read (or uses OpenForReading); the chunk walkers may set readPosition themselves.
// Reads go through a buffer of the reader, so the walk costs few system calls; the file
// position seen by the platform runs ahead of readPosition.
//
// Integers are little-endian; floats IEEE 754 single precision; strings 8-bit characters
// ending in one zero byte. A chunk header is a 16-bit id then a 32-bit length that counts
// the whole chunk, its own 6 bytes included.
//
// What it does not do: the helpers never open or close a file given to them, and one
// file is read at a time (single thread). Writing goes through a FileWriter, which
// buffers and remembers whether anything failed; it touches neither eof nor readPosition.
//
// How it fails: a read past the end gives zero (and sets eof); a string is also ended by
// the end of the file. A chunk header whose length is below its own 6 bytes cannot be
// skipped: SkipChunk sets eof so every walk stops there. A write that fails marks the
// writer failed; Finish() reports it, so a caller can throw the file away.
#pragma once

#include "headers/3dari/math.h"
#include "headers/3dari/types.h"
#include "platform/os/file.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

struct ChunkHeader {
    word id = 0;       // chunk identifier
    dword length = 0;  // bytes of the whole chunk, these 6 header bytes included
};

constexpr dword ChunkHeaderSize = 6;

// The one reading state of the file helpers: one file is read at a time.
class FileReader {
public:
    // Prepares for reading `file` from its current position (the start, right after it
    // was opened): eof cleared, readPosition 0, nothing buffered.
    void Restart(FileHandle file);

    // Reads `count` bytes into `out`; a short read fills the rest with zeros and sets eof.
    // readPosition grows by count either way.
    void Read(FileHandle file, void* out, std::size_t count);
    // Moves `count` bytes forward, past the end of the file if asked.
    void Skip(FileHandle file, dword count);

    byte eof = 0;            // 1 once a read came up short; cleared only by Restart
    dword readPosition = 0;  // bytes consumed since Restart (chunk walkers may reset it)

private:
    bool Refill(FileHandle file);

    static constexpr std::size_t BufferSize = 64 * 1024;
    FileHandle bufferedFile = InvalidFile;  // the file the buffered bytes came from
    std::size_t bufferStart = 0;            // next unread byte of buffer
    std::size_t bufferEnd = 0;              // end of the valid bytes of buffer
    std::array<byte, BufferSize> buffer{};  // bytes read ahead of readPosition
};

// The reader every helper below uses.
FileReader& TheFileReader();

// Opens an existing file for reading and restarts the reader on it; InvalidFile when the
// file cannot be opened.
FileHandle OpenForReading(const std::string& path);

byte ReadByte(FileHandle file);
word ReadWord(FileHandle file);
dword ReadDword(FileHandle file);
float ReadFloat(FileHandle file);
// Three floats f1, f2, f3 in file order: (f1, f2, f3), or (f1, f3, f2) with swapYZ.
Vector3 ReadVector(FileHandle file, bool swapYZ);
// Characters up to the first zero byte, which is consumed; also ended by the end of file.
std::string ReadString(FileHandle file);
ChunkHeader ReadChunkHeader(FileHandle file);
// Skips the rest of a chunk whose header was just read: length - 6 bytes.
void SkipChunk(FileHandle file, const ChunkHeader& header);
void Skip(FileHandle file, dword count);
// Reads headers, skipping every chunk that is not `id`: true with the file just after
// the header of the first match, false once eof is set first.
bool FindChunk(FileHandle file, word id);

// Buffered little-endian writer over an open handle (which it does not close).
class FileWriter {
public:
    explicit FileWriter(FileHandle file);
    ~FileWriter();  // writes out what is still buffered
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void Write(const void* data, std::size_t count);
    // Writes out the buffer; true when every byte so far reached the file.
    bool Finish();
    bool Failed() const { return failed; }

private:
    void Flush();

    FileHandle file;           // destination; owned by the caller
    bool failed = false;       // a write to the file failed; later bytes are dropped
    std::vector<byte> buffer;  // bytes not yet written
};

void WriteDword(FileWriter& file, dword value);
void WriteFloat(FileWriter& file, float value);
// The characters, then one zero byte.
void WriteString(FileWriter& file, const std::string& text);

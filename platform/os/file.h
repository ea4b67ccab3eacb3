// Files of the window system: open, read, write, seek, size and close over POSIX descriptors.
//
// What it does: thin calls with the window system's semantics. A read returns fewer bytes than asked only at the
// end of the file; a write writes everything or fails; a seek may go past the end of the file (the next read then
// comes back short), never before its start.
// What it does not: no buffering, no text translation, no locking; one caller at a time per handle.
// How it fails: OpenFile returns InvalidFile; the other calls return false or -1 and change nothing they can avoid.
// Every call on InvalidFile fails that way, so a caller that forgot to check cannot crash through this layer.
#pragma once

#include <cstdint>
#include <string>

using FileHandle = int;
constexpr FileHandle InvalidFile = -1;

enum class FileAccess { Read, Write, ReadWrite };
enum class FileCreation {
    OpenExisting,  // fail when the file does not exist
    CreateAlways,  // create, or empty an existing file
    OpenAlways,    // open, creating the file when it does not exist
};
enum class SeekOrigin { Begin, Current, End };

FileHandle OpenFile(const char* path, FileAccess access, FileCreation creation);
bool CloseFile(FileHandle file);

// Reads up to `bytes` bytes; *bytesRead (when given) receives how many arrived. False only on an I/O error.
bool ReadFile(FileHandle file, void* buffer, uint32_t bytes, uint32_t* bytesRead);
// Writes all `bytes` bytes; *bytesWritten (when given) receives how many were written. False on any error.
bool WriteFile(FileHandle file, const void* buffer, uint32_t bytes, uint32_t* bytesWritten);
// Moves the file position; returns the new position from the start of the file, or -1 (position unchanged).
int64_t SeekFile(FileHandle file, int64_t distance, SeekOrigin origin);
// Size of the file in bytes, or -1.
int64_t FileSize(FileHandle file);
// Waits until everything written to the file is on the disk (fsync); false when that fails. A file renamed into
// place after this is whole after a crash of the machine, not only after a crash of the process.
bool FlushFile(FileHandle file);
// A name beside `path` for a file written in full and then renamed onto `path`: "<path>.<process id>.tmp", so two
// processes writing the same file at once each write their own and the last rename wins with a whole file.
std::string TemporaryNameBeside(const std::string& path);

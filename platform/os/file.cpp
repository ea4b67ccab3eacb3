/*
 * Thin file calls over POSIX descriptors: the handle is the descriptor itself, and a negative one
 * makes the calls that take it report failure. Reads, writes and seeks share the descriptor's one
 * position, so their order matters, while FileSize leaves it alone. Opening, reading, writing and
 * flushing start again when a signal interrupts them.
 */
#include "platform/os/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileHandle OpenFile(const char* path, FileAccess access, FileCreation creation)
{
    if (!path) return InvalidFile;
    int flags = O_CLOEXEC;
    switch (access) {
    case FileAccess::Read: flags |= O_RDONLY; break;
    case FileAccess::Write: flags |= O_WRONLY; break;
    case FileAccess::ReadWrite: flags |= O_RDWR; break;
    }
    switch (creation) {
    case FileCreation::OpenExisting: break;
    case FileCreation::CreateAlways: flags |= O_CREAT | O_TRUNC; break;
    // Without O_TRUNC existing contents stay, and writing starts at offset 0, over them.
    case FileCreation::OpenAlways: flags |= O_CREAT; break;
    }
    int fd;
    do {
        fd = open(path, flags, 0644);
    } while (fd == -1 && errno == EINTR);
    if (fd == -1) return InvalidFile;
    struct stat st{};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {  // a folder opens on Linux but is no file
        close(fd);
        return InvalidFile;
    }
    return fd;
}

bool CloseFile(FileHandle file)
{
    if (file < 0) return false;
    // Not repeated on EINTR: Linux has released the descriptor by then, and its number may already
    // belong to another open file.
    return close(file) == 0;
}

bool ReadFile(FileHandle file, void* buffer, uint32_t bytes, uint32_t* bytesRead)
{
    uint32_t done = 0;
    bool ok = file >= 0 && (buffer || bytes == 0);
    while (ok && done < bytes) {
        // One read may deliver less than asked, so the loop goes on: 100 bytes wanted from a
        // 60-byte file gives 60, then 0, and returns true with 60.
        ssize_t n = read(file, static_cast<char*>(buffer) + done, bytes - done);
        if (n > 0) {
            done += uint32_t(n);
        } else if (n == 0) {
            break;  // end of file: a short read, not an error
        } else if (errno != EINTR) {
            ok = false;
        }
    }
    if (bytesRead) *bytesRead = done;
    return ok;
}

bool WriteFile(FileHandle file, const void* buffer, uint32_t bytes, uint32_t* bytesWritten)
{
    uint32_t done = 0;
    bool ok = file >= 0 && (buffer || bytes == 0);
    while (ok && done < bytes) {
        ssize_t n = write(file, static_cast<const char*>(buffer) + done, bytes - done);
        if (n > 0) {
            done += uint32_t(n);
        } else if (n == -1 && errno == EINTR) {
            continue;
        } else {
            // A write of 0 bytes also counts as failure, which keeps the loop from spinning; bytes
            // already written are still reported.
            ok = false;
        }
    }
    if (bytesWritten) *bytesWritten = done;
    return ok;
}

int64_t SeekFile(FileHandle file, int64_t distance, SeekOrigin origin)
{
    if (file < 0) return -1;
    int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    off_t pos = lseek(file, off_t(distance), whence);
    return pos == off_t(-1) ? -1 : int64_t(pos);
}

int64_t FileSize(FileHandle file)
{
    if (file < 0) return -1;
    struct stat st{};
    if (fstat(file, &st) != 0) return -1;
    return int64_t(st.st_size);
}

bool FlushFile(FileHandle file)
{
    if (file < 0) return false;
    int result;
    do {
        result = fsync(file);
    } while (result == -1 && errno == EINTR);
    return result == 0;
}

std::string TemporaryNameBeside(const std::string& path)
{
    // With process id 42, "a/b" gives "a/b.42.tmp"; repeated calls in one process give the same
    // name.
    return path + "." + std::to_string(static_cast<long>(getpid())) + ".tmp";
}

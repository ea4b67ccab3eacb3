// vorn-makedata OUTDIR: writes every data file the show loads into OUTDIR, from code.
//
// Each writer of the table in data_writers.h makes one kind of data below OUTDIR and reports failure with a
// message. The writers run in the order of the table; the first failure stops the program with exit code 1. The output is
// the same, byte for byte, on every run.
#include "tools/makedata/data_writers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

void PrintUsage(std::FILE* to)
{
    std::fprintf(to, "usage: vorn-makedata OUTDIR\n"
                     "Writes the show's data (the song, and the scenes, textures and pictures as they\n"
                     "are added) into OUTDIR, creating it when needed. The same bytes on every run.\n"
                     "Exit code 0 on success, 1 when OUTDIR or a file in it cannot be written.\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintUsage(stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == 0) {
        PrintUsage(stderr);
        return 1;
    }
    const std::string outDir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec || !std::filesystem::is_directory(outDir)) {
        std::fprintf(stderr, "vorn-makedata: cannot create the output folder %s: %s\n", outDir.c_str(),
                     ec ? ec.message().c_str() : "not a folder");
        return 1;
    }
    for (const makedata::DataWriter& w : makedata::DataWriters()) {
        std::string error;
        if (!w.write(outDir, error)) {
            std::fprintf(stderr, "vorn-makedata: %s: %s\n", w.what, error.c_str());
            return 1;
        }
        std::printf("vorn-makedata: wrote %s\n", w.what);
    }
    return 0;
}

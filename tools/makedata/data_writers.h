// The table of the show's data writers: each makes one kind of data file (or one scene with its pictures) below
// the output folder, deterministically.
//
// What it does: lists every writer in the order vorn-makedata runs them. A scene's writer writes its .3ds file and
// every picture its materials and its part name; pictures shared by several scenes are written by one writer only.
// How it fails: a writer returns false with a message naming the file it could not write; vorn-makedata stops at
// the first failure.
#pragma once

#include <string>
#include <vector>

namespace makedata {

struct DataWriter {
    const char* what;                                              // shown in progress and errors
    bool (*write)(const std::string& outDir, std::string& error);  // writes below outDir
};

// Every writer, in the order they run.
const std::vector<DataWriter>& DataWriters();

}  // namespace makedata

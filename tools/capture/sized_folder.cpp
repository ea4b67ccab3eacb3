/*
 * Make builds a throwaway folder in three steps, the folder, the rewritten configuration and the
 * data link, and the destructor undoes them in reverse. The member path joins the two: it is set
 * as soon as the folder exists, so a Make that fails later still leaves its remains to the
 * destructor.
 */
#include "tools/capture/sized_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "demo/startup.h"

namespace fs = std::filesystem;

namespace capture {

std::string WithResolution(const std::string& configuration, int width, int height)
{
    const std::string setting = "resolution = " + std::to_string(width) + "x" + std::to_string(height);
    std::istringstream in(configuration);
    std::string out, line;
    bool replaced = false;
    while (std::getline(in, line)) {
        // A setting line is "key = value"; the key is its first word.
        std::string key = line.substr(0, line.find(' '));
        // With CRLF text a line holding the bare word "resolution" would otherwise give the key
        // "resolution\r" and not match.
        if (!key.empty() && key.back() == '\r') key.pop_back();
        if (key == "resolution") {
            out += setting + "\n";
            replaced = true;
        } else {
            out += line + "\n";
        }
    }
    // Empty text also ends here and becomes the one setting line.
    if (!replaced) out += setting + "\n";
    return out;
}

SizedShowFolder::~SizedShowFolder()
{
    if (path.empty()) return;
    std::error_code ec;
    fs::remove(fs::path(path) / "data", ec);  // the link only, never what it leads to
    fs::remove(fs::path(path) / ConfigurationFile, ec);
    // This removes a folder only when it is empty, so the two entries have to go first.
    fs::remove(path, ec);
}

bool SizedShowFolder::Make(const std::string& showFolder, int width, int height, std::string* reason)
{
    // mkdtemp overwrites the six X's in place, so the name needs a writable string.
    std::string base = (fs::temp_directory_path() / "vorn-capture-XXXXXX").string();
    if (!::mkdtemp(base.data())) {
        *reason = "cannot make a folder under " + fs::temp_directory_path().string();
        return false;
    }
    path = base;
    const fs::path original = fs::path(showFolder) / ConfigurationFile;
    std::ifstream in(original, std::ios::binary);
    if (in) {
        std::stringstream text;
        text << in.rdbuf();
        std::ofstream out(fs::path(path) / ConfigurationFile, std::ios::binary);
        out << WithResolution(text.str(), width, height);
        // Flushing here brings a full disk to light while Make can still report it.
        if (!out.flush()) {
            *reason = "cannot write the sized configuration in " + path;
            return false;
        }
    }
    std::error_code ec;
    fs::create_directory_symlink(fs::path(showFolder) / "data", fs::path(path) / "data", ec);
    if (ec) {
        *reason = "cannot link the data folder into " + path;
        return false;
    }
    return true;
}

}  // namespace capture

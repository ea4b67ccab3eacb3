// A private show folder for a capture at another size than the configuration's.
//
// What it does: the show reads "ve3dinit.conf" and data/ from the folder it runs in. SizedShowFolder makes a new
// folder under the system's temporary folder holding a copy of the configuration with its resolution line set to
// the asked size, and a link "data" to the original folder's data/, so the show runs unchanged at that size while
// the user's configuration stays as it is. Everything the show writes under data/ (normals caches) still lands in
// the original data/. The folder is removed when the object goes.
// How it fails: Make returns false with a reason when the folder cannot be made. A missing configuration is not
// copied, so the show reports it with its own start-up error.
#pragma once

#include <string>

namespace capture {

class SizedShowFolder {
public:
    SizedShowFolder() = default;
    ~SizedShowFolder();
    SizedShowFolder(const SizedShowFolder&) = delete;
    SizedShowFolder& operator=(const SizedShowFolder&) = delete;

    bool Make(const std::string& showFolder, int width, int height, std::string* reason);
    const std::string& Path() const { return path; }

private:
    std::string path;  // "" until made
};

// The configuration text with every "resolution" setting replaced by WxH (one added when there is none).
std::string WithResolution(const std::string& configuration, int width, int height);

}  // namespace capture

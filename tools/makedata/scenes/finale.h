// The finale's scene: geometry/demon.3ds and its pictures under textures/demon/.
//
// What it is: the bust of a horned demon rising out of the dark, lit from below by the red glow of a fire out of
// sight, its eyes burning. The body is a signed-distance shape (head, brow, jaw, neck, shoulders) turned into a
// closed mesh and roughened along its normals; the horns are swept and tapered the same way; the eyes glow.
// Objects the finale looks up: "Camera01" (the file's first camera, aimed at the face) and the path "Line01",
// along which that camera pushes in toward the face during the finale's 1.5 s.
// How it fails: false with a reason when a picture or the scene file cannot be written.
#pragma once

#include <string>

namespace makedata {

bool WriteFinaleScene(const std::string& outDir, std::string& error);

}  // namespace makedata

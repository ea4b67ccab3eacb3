// The candle's scene: geometry/greets.3ds and its pictures under textures/greets/.
//
// What it is: a candle in a brass dish on a long wooden table against a stone wall at night, lit only by its own
// flame. Behind it a pewter goblet and a dark wine bottle throw long shadows across the table and up the wall; a
// clear glass carafe stands in front to the left; a parchment of greetings hangs on the wall. The file's first
// camera looks at the candle from the front, a little above the flame.
// Objects the candle part looks up: "Plane01" (the table top, stored a ninth of its width: the part stretches it
// nine times in x about x = 0), "Plane02" (the flame sprite at the wick, facing the camera, textured by the part),
// "Bottle" (the carafe, glass, translucent; drawn by the part over the scene), "Omni01" (the light, in the flame),
// and the shadow casters "Candle", "Cylinder01" (the dish), "Cylinder02" (the goblet) and "Bottle01" (the wine
// bottle): closed meshes whose every edge is shared by exactly two faces.
// How it fails: false with a reason when a picture or the scene file cannot be written, or no font is found.
#pragma once

#include <string>

namespace makedata {

bool WriteCandleScene(const std::string& outDir, std::string& error);

}  // namespace makedata

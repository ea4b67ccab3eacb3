// The opening's scene, geometry/begin.3ds, and its pictures.
//
// What it does: a camera 200 units in front of the emblem looking along +z (so the part's key light, which
// shines along +z, lights every face turned to it); the emblem's halves "LogoT" and "LogoB" (one picture, each half
// showing its own half of it, grey so it can redden); "VolumeLogo", a disc on the emblem's plane just covering
// the emblem, textured with the emblem's glow (black outside the disc), so its ten grown echoes light as many
// pixels as they fill and the fade's black lies over the emblem; two columns of Latin ("Latin1", "Latin2", scrolling in v), two
// bands of fine ornament ("Lines1", "Lines2") and two bands of the title ("VornText1", "VornText2"), scrolling in
// u, each texture seamless in its scroll direction; and "Plane01", a backdrop the part never draws.
// The world origin is the emblem's centre: the part grows its echoes about the origin, so they grow about the
// emblem.
// How it fails: returns false with the file it could not write, or when no font can be opened.
#pragma once

#include <string>

namespace makedata {

bool WriteOpeningScene(const std::string& outDir, std::string& error);

}  // namespace makedata

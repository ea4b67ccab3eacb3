// The graveyard's scene, geometry/tree2.3ds, and its pictures.
//
// What it does: a walled graveyard at night, about 36 by 40 metres (a unit is a centimetre), seen by "Camera02"
// on a 40-second walk ("cpath01" for the eye, "ctarget01" for the look-at point) from outside the iron gate, up
// the gravel path between rows of leaning headstones and crosses, under a gnarled tree, to the door of the crypt
// at the far end. Three closed loops "wisp1" to "wisp3" wander among the graves at head height for the wisp lights
// "wispl1" to "wispl3"; "wispl04" rides on the look-at point. "Trees" are bare dead trees, "StarDome" a dome of
// small star squares beyond the fog, "Moon" the full moon with its halo. The ground is tessellated to about 25
// units wherever a wisp's light reaches it and coarser away from them; the lit faces of the graves to about the
// same. A warm lamp burns by the crypt door and candles on a few graves.
// Pictures: ground, headstone stone, crypt masonry, bark, the moon, the star atlas and the wisps' sprite
// textures/psys02.jpg.
// How it fails: returns false with the file it could not write.
#pragma once

#include <string>
#include <vector>

#include "headers/3dari/math.h"

namespace makedata {

bool WriteGraveyardScene(const std::string& outDir, std::string& error);

// The wisp loops as written (closed: last point on the first), for tests and for the ground's tessellation.
std::vector<std::vector<Vector3>> GraveyardWispLoops();

}  // namespace makedata

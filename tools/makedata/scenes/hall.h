// The hall's scene, geometry/scene2.3ds, and its pictures: a gothic hall at night lit by fire.
//
// What it does: a nave 800 units wide and 2400 long under a pointed vault, two rows of seven columns, tall
// moonlit lancet windows along the sides and a rose window over the apse, sixteen braziers down the nave with
// their flame sprites ("Fire00" to "Fire15", crossed quads) and eight orange fire lights; an altar, its step,
// two tombs and a coffer ("Box114" to "Box118"); a rusty sphere ("DefSphere") hovering over the altar; three
// mosaic discs in the floor ("floor1" to "floor3"); a low mist ("Plane02"); the moonlight's tracery cast on the
// floor ("TunnelLigh", "TunnelLig0"); the shaft of moonlight from the rose window ("LightRays"); the cameras
// "Camera01" (a walk down the nave, 40 s), "Camera02" (a pass before the altar, 5 s), "Camera03" (a rise to the
// vault and back over the nave, 30 s), "FreeCam" (close to the sphere, which it orbits) and their paths.
// Every mesh the scene draws itself has its pivot on the floor plane and an unrotated frame, so the part's
// mirror (a scale of -1 in y about the pivot) reflects it in the floor. Also written: the 52-frame flame loop,
// the title card's eight frames, the sphere's rust and its reflection map.
// How it fails: returns false with the file it could not write, or when no font can be opened.
#pragma once

#include <string>

namespace makedata {

bool WriteHallScene(const std::string& outDir, std::string& error);

}  // namespace makedata

// The tunnel's scene, geometry/tunnel.3ds, and its pictures.
//
// What it does: a winding catacomb about 120 metres long (a unit is a centimetre), sloping gently down: a flagged
// floor, brick walls under a pointed vault, and stone ribs across it at a steady pitch of 200 units, so the
// 30-second flight reads as speed. Eight torches burn along it, each with its omni light (the loader keeps eight
// lights and gives each a reach of 1000 units), spaced so that every stretch of the flight is lit. "Camera02" is
// the file's first camera; "Line01" runs along the middle of the tunnel at eye height and "Line02" the same way a
// few metres further on, so the camera looks ahead along the tunnel.
// How it fails: returns false with the file it could not write.
#pragma once

#include <string>

namespace makedata {

bool WriteTunnelScene(const std::string& outDir, std::string& error);

}  // namespace makedata

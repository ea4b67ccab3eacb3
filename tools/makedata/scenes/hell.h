// The hell scene: geometry/hell.3ds (a red cavern around a pool of blood), the textures its materials name, and
// the four animated credit cards textures/credits/{trel,pim,ko,kov}{1..7}.jpg.
//
// What it does: builds the cavern with the modelling kit in the engine's Y-up terms and names every object the
// hell part looks up: the path camera first (flown along "CamPath"), "Camera02" and "Camera03" framing the
// credits, "Box01" to "Box05" around the world origin with room to circle it and bob, "Tube01" to "Tube05"
// (burning rings with identity frames, so the part's spin is about their own pivots), "Omni01", "Spot01" over
// the pool (the first light, so it is device light 0 like the part's pool light), the helpers "b1" to "b5", and
// "Blood", a fine disc centred on its own pivot at the world origin. Each credit card is one role of the show's
// making lettered in blackletter, burning, on black (the part adds it to the frame), in seven frames that loop.
// How it fails: the writers return false with the file and the reason when a file cannot be written or no font
// is found for the lettering.
#pragma once

#include <string>

#include "demo/parts/hell_part.h"
#include "tools/makedata/picture_kit.h"
#include "tools/makedata/scene_kit.h"

namespace makedata {

class Lettering;

constexpr int CreditCardWidth = 512;   // pixels; shown about 3.2 times as wide as high, so painted stretched
constexpr int CreditCardHeight = 128;  // pixels

// The pool: its radius and the largest edge of its cells, world units. It is wider than the widest of the rings
// that hang over it, so from the far side of the cavern it still reads as a pool of fire under them.
constexpr float BloodRadius = 30.0f;
constexpr float BloodCell = 1.3f;

// The role lettered on card `card` (0 to 3): "Code", "Music", "Graphics", "Design".
const char* CreditRole(int card);
// The file of frame `frame` (0 to 6) of card `card` below the data folder, e.g. "textures/credits/pim3.jpg".
std::string CreditCardFile(int card, int frame);
// Frame `frame` of card `card`, with the lettering open on the blackletter face (its size is set here).
Image PaintCreditCard(Lettering& lettering, int card, int frame);

// The credit cards and every texture the scene names, below outDir.
bool WriteHellPictures(const std::string& outDir, std::string& error);

// The scene, the same on every call.
SceneBuilder BuildHellScene();

// geometry/hell.3ds and every picture it and the part name, below outDir.
bool WriteHellScene(const std::string& outDir, std::string& error);

}  // namespace makedata

// The progress screen of start-up: a white square with a picture on it filling the screen, shown and presented
// while the parts load.
//
// What it does: Build makes a one-quad mesh of side 4 scaled to 4:3, with a white opaque material, sets the view
// 3.6 units back and switches depth testing and lighting off. Show puts a picture on the square, draws it and
// presents the frame (no clear: the picture covers the screen).
// What it does not: it restores no state (start-up switches culling, depth and lighting on at the end). The square
// is freed with the screen, when start-up is over; the pictures are the texture manager's.
// How it fails: a null picture (a missing file) leaves the frame as it was: unlit, the square takes its grid
// vertices' colour, white with alpha 0, which the blended draw adds nothing of. Without an engine nothing happens.
#pragma once

#include <memory>

class Engine;
class Mesh;
namespace gfx {
class Texture;
}

class LoadingScreen {
public:
    explicit LoadingScreen(Engine* engine);
    ~LoadingScreen();
    void Build();
    void Show(gfx::Texture* picture);
    Mesh* Square() const { return square.get(); }

private:
    Engine* engine;                // not owned
    std::unique_ptr<Mesh> square;  // owned; the device holds on to its buffers itself while they are bound
};

/*
 * Keeps one quad for start-up: Build has to run before Show, which otherwise returns at once, and
 * each Show swaps the picture and presents a whole frame.
 */
#include "demo/loading_screen.h"

#include "headers/3dari/3dengine.h"
#include "headers/3dari/mesh.h"

LoadingScreen::LoadingScreen(Engine* engine) : engine(engine) {}

LoadingScreen::~LoadingScreen() = default;

void LoadingScreen::Build()
{
    if (!engine) return;
    square = std::make_unique<Mesh>(engine, 1);
    square->MakeGrid(4.0f, 0);
    // 4 * 1.3333 gives a width of about 5.33 to a height of 4.
    square->Scale(1.3333f, 1.0f, 1.0f);
    square->material = Material(1.0f, 1.0f, 1.0f, 1.0f);
    Matrix4 view;
    view.SetTranslation(0.0f, 0.0f, 3.6f);
    engine->SetViewMatrix(view);
    engine->SetDepthTest(0);
    engine->SetLighting(0);
}

void LoadingScreen::Show(gfx::Texture* picture)
{
    if (!engine || !square) return;
    square->material.SetMap(picture, Map_Texture);
    square->Draw();
    engine->Present();
}

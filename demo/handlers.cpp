#include "demo/handlers.h"

#include "demo/application.h"
#include "demo/demo.h"
#include "demo/show_controls.h"
#include "demo/startup.h"
#include "demo/window.h"
#include "headers/3dari/3dengine.h"
#include "platform/os/messages.h"
#include "platform/sound/music.h"

namespace {

// The end of the show as the last part makes it: the music silent, then one close message to the window.
void CloseAtTheEnd()
{
    MusicSetMasterVolume(application.song, 0);
    PostMessage(application.window, Msg::Close, 0, 0);
}

}  // namespace

void OnIdle()
{
    if (application.demo) {
        application.demo->Update();
        // The last part closes the show in its own frames, but a frame that lands after its window (a low frame
        // rate, or a stall) finds no part to do it: the show closes here then, or it would stay open forever.
        if (application.demo->Over()) CloseAtTheEnd();
    }
    ControlsFrame();
    if (application.engine) application.engine->Present();
}

intptr_t OnKeyDown(WindowHandle window, uintptr_t virtualKey)
{
    if (virtualKey == VirtualKey::Escape)
        PostMessage(window, Msg::Close, 0, 0);
    else
        HandleControlKey(window, virtualKey, KeyIsRepeat());
    return 0;
}

intptr_t OnClose(WindowHandle window, intptr_t zero)
{
    ShutDown();
    showControls.overlay.ForgetFont();  // the engine and its textures go with the show
    return 0;
}

void InstallHandlers()
{
    SetIdleHandler(OnIdle);
    SetHandler(HandlerKeyDown, OnKeyDown);
    SetHandler(HandlerClose, OnClose);
    SetHandler(HandlerMouse, OnMouseMove);
    SetHandler(HandlerWheel, OnWheel);
}

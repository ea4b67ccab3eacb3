#include "demo/handlers.h"

#include "demo/application.h"
#include "demo/demo.h"
#include "demo/startup.h"
#include "demo/window.h"
#include "headers/3dari/3dengine.h"
#include "platform/os/messages.h"

void OnIdle()
{
    if (application.demo) application.demo->Update();
    if (application.engine) application.engine->Present();
}

intptr_t OnKeyDown(WindowHandle window, uintptr_t virtualKey)
{
    if (virtualKey == VirtualKey::Escape) PostMessage(window, Msg::Close, 0, 0);
    return 0;
}

intptr_t OnClose(WindowHandle window, intptr_t zero)
{
    ShutDown();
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

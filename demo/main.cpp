// The show's entry point: the window, the handlers, start-up, then the message loop until the window closes.
#include "demo/application.h"
#include "demo/handlers.h"
#include "demo/startup.h"
#include "demo/window.h"

namespace {

int ApplicationMain()
{
    application.window = CreateMainWindow("The Vorn Rizor", CentreX, CentreY, 100, 50);
    InstallHandlers();
    if (!StartUp()) return 0;
    return RunMessageLoop(1);
}

}  // namespace

int main()
{
    RegisterWindowClass();
    return ApplicationMain();
}

#include "demo/application.h"
#include "demo/handlers.h"
#include "demo/startup.h"
#include "demo/window.h"

int ApplicationMain()
{
    application.window = CreateMainWindow("The Vorn Rizor", CentreX, CentreY, 100, 50);
    InstallHandlers();
    if (!StartUp()) return 0;
    return RunMessageLoop(1);
}

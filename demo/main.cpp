// The show's entry point: the window class, then the application main (demo/application.h), then what the show
// made is freed before the process ends.
#include "demo/application.h"
#include "demo/startup.h"
#include "demo/window.h"

int main()
{
    RegisterWindowClass();
    const int exitCode = ApplicationMain();
    ReleaseShow();
    return exitCode;
}

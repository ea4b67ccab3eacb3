// The show's entry point: the window class, then the application main (demo/application.h).
#include "demo/application.h"
#include "demo/window.h"

int main()
{
    RegisterWindowClass();
    return ApplicationMain();
}

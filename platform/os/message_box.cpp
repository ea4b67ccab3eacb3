#include "platform/os/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "platform/os/sdl_window.h"

bool MessageBoxCanBeShown()
{
    // Checked first: the setting must keep a run without a user from even trying to reach a display.
    if (std::getenv("VORN_HEADLESS")) return false;
    return DisplayAvailable();
}

int MessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t icon)
{
    if (!text) text = "";
    if (!caption) caption = "";
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    if (!MessageBoxCanBeShown()) return MessageBoxOk;
    Uint32 flags = icon == MessageBoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
                   : icon == MessageBoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                     : SDL_MESSAGEBOX_INFORMATION;
    SDL_ShowSimpleMessageBox(flags, caption, text, SdlWindowOf(owner));
    return MessageBoxOk;
}

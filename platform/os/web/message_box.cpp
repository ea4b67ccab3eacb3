// The message box in the browser: the page shows it; see platform/os/message_box.h.
//
// A call cannot wait for the user's click without taking the page's thread, so the text goes to standard error (the
// page's console) and to the page, which shows it in its own box, and the call returns at once with OK.
#include "platform/os/message_box.h"

#include <emscripten.h>

#include <cstdio>

namespace {

EM_JS(void, ShowOnPage, (const char* caption, const char* text), {
    if (Module['onMessageBox']) Module['onMessageBox'](UTF8ToString(caption), UTF8ToString(text));
});

}  // namespace

bool MessageBoxCanBeShown() { return true; }

int MessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t icon)
{
    if (!text) text = "";
    if (!caption) caption = "";
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    ShowOnPage(caption, text);
    return MessageBoxOk;
}

// The show's entry point: the command line (demo/application_options.h), checked before anything else, then the
// window class, then the application main (demo/application.h), then what the show made is freed before the
// process ends.
#include <cstdio>
#include <string>
#include <vector>

#include "demo/application.h"
#include "demo/application_options.h"
#include "demo/startup.h"
#include "demo/window.h"

int main(int argc, char** argv)
{
    ShowOptions options;
    std::string error;
    switch (ParseShowOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    case ShowOptionsResult::Help:
        std::printf("%s\n\n%s", ShowUsageLine, ShowHelpText);
        return 0;
    case ShowOptionsResult::Usage:
        std::fprintf(stderr, "vorn: %s\n%s\n", error.c_str(), ShowUsageLine);
        return ExitBadOptions;
    case ShowOptionsResult::Run: break;
    }
    startRequest.fromMs = options.fromMs;
    startRequest.loopPart = options.loopPart;

    RegisterWindowClass();
    const int exitCode = ApplicationMain();
    ReleaseShow();
    return exitCode;
}

/* Preloaded into sanitized runs: every shared library, once loaded, stays loaded until the process ends.
 *
 * LeakSanitizer checks for leaks when a program exits, after the window and graphics layers have shut down. By
 * then SDL and libglvnd have unloaded the GL libraries and Mesa's driver (swrast_dri.so with its libdrm, libelf,
 * libsensors...), so a leak the driver makes for itself has no module name left in its report and the driver's
 * suppression (scripts/lsan.supp) cannot match it. With dlclose a no-op here, those frames keep their names at the
 * check: the driver's own leaks are suppressed by name, and ours, allocated from our code, are still reported.
 *
 * Nothing else changes: a library that is opened again is found already loaded, as it would be while still in use.
 * Only sanitized test and show runs preload this (scripts/sanitizer-env.sh); the show itself never does. */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}

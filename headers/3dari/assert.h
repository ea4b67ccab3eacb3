// Assertions for programming errors.
//
// What it does: VORN_ASSERT(expression) checks a condition that only a fault in the
// calling code can break (an index out of its fixed range, a lock that must succeed).
// When it fails it prints the expression exactly as written, the source file and the
// line to standard error, then aborts the process:
//
//     Assertion failed: BlendIndex < 256, file headers/3dari/3dengine.cpp, line 120
//
// What it does not do: it is never used for data read from files (malformed data is
// rejected with a result value by the loaders) and it is not compiled out in release
// builds: the check costs one comparison and the message is what finds the fault.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorn_assert_detail {

// The path from "headers/", "demo/", "platform/" or "tools/" on, so the message names
// the file as it stands in the repository whatever the build's absolute path is.
inline const char* RepositoryPath(const char* file)
{
    static const char* const roots[] = {"/headers/", "/demo/", "/platform/", "/tools/", "/tests/"};
    const char* best = nullptr;
    for (const char* root : roots) {
        const char* at = std::strstr(file, root);
        if (at && (!best || at < best)) best = at;
    }
    return best ? best + 1 : file;
}

[[noreturn]] inline void Fail(const char* expression, const char* file, int line)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression,
                 RepositoryPath(file), line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace vorn_assert_detail

#define VORN_ASSERT(expression) \
    ((expression) ? static_cast<void>(0) : ::vorn_assert_detail::Fail(#expression, __FILE__, __LINE__))

// A program that leaks one block from its own code, on purpose: the sanitized suite runs it to show that leak
// detection is on and that no suppression hides a leak of ours (the leak's stack is this file, not a library).
#include <cstdio>
#include <cstring>

namespace {
char* volatile lost = nullptr;  // overwritten below, so the first block is unreachable at exit
}

int main()
{
    lost = new char[96];
    std::memset(lost, 1, 96);
    lost = nullptr;
    std::puts("leaked 96 bytes on purpose");
    return 0;
}

// Fixed-width integer names used throughout the engine and the show.
//
// Files, device colours and timings are described in these widths: a dword is
// 32 bits unsigned (packed ARGB colours, milliseconds, counts read from files),
// a word 16 bits unsigned, a byte 8 bits unsigned.
#pragma once

#include <cstdint>

using dword = std::uint32_t;
using word = std::uint16_t;
using byte = std::uint8_t;

static_assert(sizeof(dword) == 4 && sizeof(word) == 2 && sizeof(byte) == 1);

// Platform-internal: reading an XM file into a libopenmpt module, shared by the live mixer and the offline render.
#pragma once

#include <libopenmpt/libopenmpt.hpp>

#include <memory>
#include <string>
#include <vector>

// The module of a complete XM file, set to play once; null (and the reason in *why) for anything else.
std::unique_ptr<openmpt::module> LoadXmModule(const std::string& path, std::string* why);
// The same for the bytes of a file already read.
std::unique_ptr<openmpt::module> LoadXmModuleFromBytes(const std::vector<uint8_t>& bytes, std::string* why);

// Renders frames of interleaved stereo into out, multiplied by gain; returns the frames the module gave (fewer
// than asked at its end; the rest of out is set to silence).
size_t RenderModule(openmpt::module& module, float gain, float* out, size_t frames);

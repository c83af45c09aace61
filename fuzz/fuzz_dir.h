#pragma once
// What every fuzz target needs: a private working directory, and quiet streams.

#include <string>

namespace fuzzing {

// Makes a fresh temporary directory the current one for the rest of the process and
// removes it at exit; sends util::err and std::cout to nowhere. Call it from
// LLVMFuzzerInitialize: inputs and directories named on the command line relative to
// where the program started are made absolute first, so they are still found.
void enterScratchDirectory();

// Writes `size` bytes to `name` in the current directory, replacing it.
void writeFile(const std::string& name, const unsigned char* data, size_t size);
void writeFile(const std::string& name, const std::string& text);

// The file's whole content.
std::string readFile(const std::string& name);

// Stops the run with `message` on standard error: the fuzzer keeps the input.
[[noreturn]] void fail(const char* message);

}  // namespace fuzzing

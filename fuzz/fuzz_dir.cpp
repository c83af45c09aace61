#include "fuzz/fuzz_dir.h"

#include <unistd.h>

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>

#include "host/err.h"

namespace fs = std::filesystem;

namespace fuzzing {

namespace {

std::string scratch;

// The program's own argument array, which libFuzzer reads for its inputs and flags
// only after the target's LLVMFuzzerInitialize has run. glibc passes it to
// constructors as it does to main.
int programArgc = 0;
char** programArgv = nullptr;
__attribute__((constructor)) void keepArguments(int argc, char** argv, char**) {
  programArgc = argc;
  programArgv = argv;
}

// The flags of libFuzzer whose value is a path.
const char* const kPathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                  "-merge_control_file=", "-features_dir=",
                                  "-mutation_graph_file=", "-stop_file="};

// Makes the inputs, corpus directories and path flags given relative to where the
// program started absolute, so that they still name the same files once the current
// directory is the scratch one: "build-fuzz/bin/x_fuzzer fuzz/corpus/x/seed" replays.
void anchorPathArguments() {
  for (int i = 1; i < programArgc; ++i) {
    std::string arg = programArgv[i];
    std::string prefix;
    if (!arg.empty() && arg[0] == '-') {
      for (const char* flag : kPathFlags)
        if (arg.rfind(flag, 0) == 0) prefix = flag;
      if (prefix.empty()) continue;
    }
    const std::string path = arg.substr(prefix.size());
    if (path.empty() || path[0] == '/') continue;
    const std::string anchored = prefix + (fs::current_path() / path).string();
    programArgv[i] = strdup(anchored.c_str());  // for the rest of the process
  }
}

void removeScratch() {
  std::error_code ec;
  fs::current_path("/", ec);
  fs::remove_all(scratch, ec);
}

// Swallows everything: the model's lines would only slow the fuzzer down.
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

void enterScratchDirectory() {
  std::string tmpl = (fs::temp_directory_path() / "qor-fuzz-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) fail("cannot make a temporary directory");
  scratch = tmpl;
  anchorPathArguments();
  fs::current_path(scratch);
  std::atexit(removeScratch);

  static NullBuffer null;
  std::cout.rdbuf(&null);
  static QFile nowhere("/dev/null");
  nowhere.open(QIODevice::WriteOnly);
  util::err.setDevice(&nowhere);
}

void writeFile(const std::string& name, const unsigned char* data, size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out.flush()) fail("cannot write a file in the scratch directory");
}

void writeFile(const std::string& name, const std::string& text) {
  writeFile(name, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void fail(const char* message) {
  std::fprintf(stderr, "fuzz target: %s\n", message);
  std::abort();
}

}  // namespace fuzzing

/*
 * Gives a test a directory of its own with a model's files in it, and catches what is written on
 * std::cout and util::err. Each object changes something the whole process shares (the current
 * directory, a stream's target) when made and puts it back when destroyed, so objects of one kind
 * that overlap must end in the reverse order of their making.
 */
#include "support/model_dir.h"

#include <unistd.h>

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "host/err.h"

namespace fs = std::filesystem;

namespace testing_support {

std::vector<std::pair<std::string, std::string>> defaultParameters() {
  return {{"InFile", "input.txt"}, {"OutFile", "out.csv"},   {"DebugLevel", "0"},
          {"ZoomRadius", "1.5"},   {"MinPrims", "1"},        {"MaxPrims", "5"},
          {"Distance", "1"},       {"BackColor", "0 0 0"},   {"RingColor", "1"},
          {"PrimColor", "2"},      {"P1Color", "3"},         {"PrimSize", "0.05"},
          {"PrimSect", "8"},       {"RingPoints", "4"},      {"InhibScale", "1"},
          {"idPrimColor", "4"},    {"alpha", "1"},           {"beta", "1"}};
}

std::string recordOf(int primordia) {
  // recordOf(3) gives "7 0 137.5 1 137.5 2"; the first primordium has an age but no divergence, so
  // 0 and 1 both give "7 0".
  std::string line = "7 0";
  for (int i = 1; i < primordia; ++i) line += " 137.5 " + std::to_string(i);
  return line;
}

ModelDir::ModelDir() {
  // mkdtemp overwrites the X's in place, so it needs a writable string that ends in them.
  std::string tmpl = (fs::temp_directory_path() / "qor-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary directory");
  path_ = tmpl;
  previous_ = fs::current_path().string();
  fs::current_path(path_);
}

ModelDir::~ModelDir() {
  // The error codes keep a failure from throwing out of the destructor. The directory is left
  // before it is removed.
  std::error_code ec;
  fs::current_path(previous_, ec);
  fs::remove_all(path_, ec);
}

void ModelDir::write(const std::string& name, const std::string& content) const {
  std::ofstream out(fs::path(path_) / name, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string ModelDir::read(const std::string& name) const {
  // A file that cannot be opened reads as empty text; exists() tells the two apart.
  std::ifstream in(fs::path(path_) / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool ModelDir::exists(const std::string& name) const {
  return fs::exists(fs::path(path_) / name);
}

void ModelDir::writeModel(const std::string& input,
                          const std::map<std::string, std::string>& overrides) const {
  std::string view = "[Main]\n";
  for (const auto& [key, value] : defaultParameters()) {
    // Only keys of defaultParameters() are looked up, so an override under another key has no
    // effect.
    auto it = overrides.find(key);
    const std::string v = it == overrides.end() ? value : it->second;
    if (v != "<none>") view += key + ": " + v + "\n";
  }
  write("view.v", view);
  write("pal.map", "1 255 0 0\n2 0 255 0\n3 0 0 255\n4 255 255 0\n");
  write("input.txt", input);
}

void ModelDir::copyExample() const {
  for (const char* f : {"view.v", "pal.map", "input.txt"})
    fs::copy_file(fs::path(QOR_EXAMPLES_DIR) / f, fs::path(path_) / f,
                  fs::copy_options::overwrite_existing);
}

CoutCapture::CoutCapture() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}
CoutCapture::~CoutCapture() { std::cout.rdbuf(previous_); }

ErrCapture::ErrCapture() : previous_(util::err.device()) {
  // Text still buffered belongs to the old device, so it goes out before the switch.
  util::err.flush();
  util::err.setString(&buffer_, QIODevice::WriteOnly);
}

// The stream's own device again, so that the host's count of problem lines goes on.
ErrCapture::~ErrCapture() {
  util::err.flush();
  if (previous_) {
    util::err.setDevice(previous_);
    return;
  }
  // Static, because util::err keeps the pointer after this capture is gone.
  static QFile standardError;
  if (!standardError.isOpen()) standardError.open(stderr, QIODevice::WriteOnly);
  util::err.setDevice(&standardError);
}

std::string ErrCapture::text() {
  util::err.flush();
  return buffer_.toStdString();
}

std::string binaryDir() { return QOR_BINARY_DIR; }

}  // namespace testing_support

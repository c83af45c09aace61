#pragma once
// Test fixtures: a temporary model directory, and captures of the model's streams.

#include <QIODevice>
#include <QString>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// The parameters of a small, fast model; tests override what they need.
std::vector<std::pair<std::string, std::string>> defaultParameters();

// An input record of id 7 with `primordia` primordia of ages 0, 1, 2, ... and
// divergences of 137.5 degrees, without its newline.
std::string recordOf(int primordia);

// A fresh temporary directory, made the current directory while the object lives.
class ModelDir {
 public:
  ModelDir();
  ~ModelDir();
  ModelDir(const ModelDir&) = delete;
  ModelDir& operator=(const ModelDir&) = delete;

  const std::string& path() const { return path_; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

  // view.v from the defaults with `overrides` applied (a value of "<none>" drops the
  // key), a small palette, and `input` as input.txt.
  void writeModel(const std::string& input,
                  const std::map<std::string, std::string>& overrides = {}) const;

  // The bundled example's view.v, pal.map and input.txt (examples/).
  void copyExample() const;

 private:
  std::string path_;
  std::string previous_;
};

// Everything written on std::cout while the object lives.
class CoutCapture {
 public:
  CoutCapture();
  ~CoutCapture();
  std::string text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  std::streambuf* previous_;
};

// Everything written on util::err while the object lives.
class ErrCapture {
 public:
  ErrCapture();
  ~ErrCapture();
  std::string text();

 private:
  QString buffer_;
  QIODevice* previous_;  // where util::err wrote before; null when it wrote to a string
};

// Directory of the built programs (qorhost, model.qor), from the build.
std::string binaryDir();

}  // namespace testing_support

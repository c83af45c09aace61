/*
 * Runs the built qorstudy, and cuts the bundled example down to a small model directory by copying
 * its files in binary mode through fileText.
 */
#include "support/sweep_model.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/model_dir.h"

namespace testing_support {

ProgramResult runQorstudy(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  ProgramOptions o;
  o.argv = {binaryDir() + "/qorstudy"};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.env = env;
  o.timeoutSeconds = 120;
  return runProgram(o);
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeExampleModel(const std::string& dir, int ringPoints, int first, int count) {
  const std::string examples = QOR_EXAMPLES_DIR;
  std::filesystem::create_directories(dir);
  std::istringstream view(fileText(examples + "/view.v"));
  std::ofstream out(dir + "/view.v", std::ios::binary);
  // Only a line that starts with "RingPoints:" is replaced; with ringPoints 0 the example's own
  // value stays.
  for (std::string line; std::getline(view, line);)
    out << (ringPoints && line.rfind("RingPoints:", 0) == 0
                ? "RingPoints: " + std::to_string(ringPoints)
                : line)
        << "\n";
  std::istringstream records(fileText(examples + "/input.txt"));
  std::ofstream input(dir + "/input.txt", std::ios::binary);
  std::string line;
  for (int i = 1; i < first + count && std::getline(records, line); ++i)
    if (i >= first) input << line << "\n";
  std::ofstream(dir + "/pal.map", std::ios::binary) << fileText(examples + "/pal.map");
}

}  // namespace testing_support

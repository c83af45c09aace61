// Turning one line of the input file into the current record's primordia.

#include <iostream>
#include <sstream>

#include "model.h"

namespace {

// A failed extraction leaves the age as it was, 0 for a new primordium. The stream
// itself stores 0 for a token that is not a number but the largest double, with
// its sign, for one out of range such as 1e400; both end the record alike.
void readAge(std::istream& in, VertexData& p) {
  double age;
  if (in >> age) p.age = age;
}

}  // namespace

bool MyModel::readRecord() {
  std::string line;
  std::getline(inFile, line);
  if (debugLevel >= 2) std::cout << "Input line read:" << line << std::endl;
  if (line.size() < 3) return false;

  std::istringstream in(line);
  Primordium first;
  int id;
  if (in >> id) dataId = id;
  readAge(in, *first);
  prims.push_back(first);

  double angle = 0;
  // The end of the line ends the record. A token that is not a number fails its
  // extraction before the end, and a failed stream reads nothing more, so the
  // failure ends the record too: it keeps what was read up to there.
  while (!in.eof() && !in.fail()) {
    Primordium p;
    double divergence;
    in >> divergence;
    // 3.1415 * 2, not 2*pi: the ring's turn is the same 6.283.
    angle = divergence / 360 * 3.1415 * 2 + angle;
    p->angle = angle;
    if (in.eof() || in.fail()) break;  // a trailing divergence has no primordium
    readAge(in, *p);
    const double previous = prims.back()->age;
    if (previous > p->age)
      std::cout << "Error: Prim-" << prims.size() << ", age-" << p->age << ", previous age-"
                << previous << std::endl;
    prims.push_back(p);
  }

  if (debugLevel >= 2) {
    std::cout << "DataId-" << dataId << " Prims-" << prims.size() << std::endl;
    std::cout << "  first prim age-" << prims.front()->age << " last prim age-"
              << prims.back()->age << std::endl;
  }
  return true;
}

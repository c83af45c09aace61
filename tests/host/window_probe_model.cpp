// A model module for the host's window tests. It says on standard output what the
// host makes it do, and asks the host, as a model may, to run, restart and stop:
//   model 1: run() at its first step, restart() at its third;
//   model 2: stop() at its second step.

#include <iostream>

#include "host/model.h"

namespace {

int modelsMade = 0;

class ProbeModel : public Model {
 public:
  explicit ProbeModel(QObject* parent) : Model(parent), number_(++modelsMade) { say("made"); }
  ~ProbeModel() override { say("destroyed"); }

  void step() override {
    ++steps_;
    std::cout << "step " << number_ << "." << steps_ << std::endl;
    if (number_ == 1 && steps_ == 1) run();
    if (number_ == 1 && steps_ == 3) restart();
    if (number_ == 2 && steps_ == 2) stop();
  }

 private:
  void say(const char* what) const { std::cout << what << " " << number_ << std::endl; }

  int number_;
  int steps_ = 0;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) Model* create_model(QObject* parent) {
  return new ProbeModel(parent);
}

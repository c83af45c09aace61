// A model module for the window's robustness tests: it wraps the real model, made
// from model.qor beside this module, forwarding the hooks the viewer uses, and at its
// first step asks the host to run continuously. With QOR_RESTART_AFTER=N in the
// environment, the first two models it makes then ask for a restart at their Nth
// step, in the middle of the run; the third runs on.
//
// It says on standard output when a model is made and destroyed, among the real
// model's analysis lines.

#include <dlfcn.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "host/model.h"

namespace {

int modelsMade = 0;

std::string besideThisModule(const char* name) {
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&besideThisModule), &info);
  const std::string self = info.dli_fname ? info.dli_fname : "";
  return self.substr(0, self.rfind('/') + 1) + name;
}

class RestartingModel : public Model {
 public:
  explicit RestartingModel(QObject* parent) : Model(parent), number_(++modelsMade) {
    const char* after = std::getenv("QOR_RESTART_AFTER");
    restartAfter_ = after ? std::atoi(after) : 0;
    handle_ = dlopen(besideThisModule("model.qor").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      std::cerr << "restarting_model: " << dlerror() << std::endl;
      std::abort();
    }
    const auto create = reinterpret_cast<CreateModelFunction>(dlsym(handle_, "create_model"));
    model_.reset(create(nullptr));
    std::cout << "made " << number_ << std::endl;
  }
  ~RestartingModel() override {
    model_.reset();
    dlclose(handle_);
    std::cout << "destroyed " << number_ << std::endl;
  }

  void step() override {
    model_->step();
    ++steps_;
    if (steps_ == 1) run();
    if (restartAfter_ > 0 && number_ < 3 && steps_ == restartAfter_) restart();
  }
  void draw() override { model_->draw(); }
  void initDraw(Viewer* viewer) override { model_->initDraw(viewer); }

 private:
  int number_;
  int restartAfter_ = 0;
  int steps_ = 0;
  void* handle_ = nullptr;
  std::unique_ptr<Model> model_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) Model* create_model(QObject* parent) {
  return new RestartingModel(parent);
}

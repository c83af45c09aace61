/*
 * Opens a model module with dlopen, keeps its factory function and calls it to make models. load
 * must have succeeded before create is called. The handle stays open until the ModelModule is
 * destroyed, so the models must be gone by then: their code lives in the module.
 */
#include "host/qorhost/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

ModelModule::~ModelModule() {
  if (handle_) dlclose(handle_);
}

bool ModelModule::load(const QByteArray& path, QString& error) {
  const QString shown = QString::fromLocal8Bit(path);
  // dlopen searches the library path for a bare name; a module is always a file.
  struct stat st {};
  if (stat(path.constData(), &st) != 0) {
    error = errno == ENAMETOOLONG
                ? QStringLiteral("model module %1: the path is longer than the system allows")
                      .arg(shown)
                : QStringLiteral("model module %1 does not exist").arg(shown);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = QStringLiteral("model module %1 is a directory, not a module file").arg(shown);
    if (!S_ISDIR(st.st_mode))
      error = QStringLiteral("model module %1 is not a regular file").arg(shown);
    return false;
  }
  // RTLD_NOW resolves the module's functions here, so a missing one fails the load with a message
  // instead of ending the process in mid-run.
  handle_ = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    error = QStringLiteral("cannot load model module %1: %2")
                .arg(shown, QString::fromLocal8Bit(dlerror()));
    return false;
  }
  create_ = reinterpret_cast<CreateModelFunction>(dlsym(handle_, "create_model"));
  if (!create_) {
    error = QStringLiteral("model module %1 has no create_model function").arg(shown);
    // Clearing the handle keeps the destructor from closing it a second time.
    dlclose(handle_);
    handle_ = nullptr;
    return false;
  }
  return true;
}

void ModelModule::makeIn(const QByteArray& parameterDir, const QByteArray& homeDir) {
  parameterDir_ = parameterDir;
  homeDir_ = homeDir;
}

// The current directory belongs to the whole process, so nothing else may use relative paths while
// the factory runs. homeDir_ is entered from inside parameterDir_, so a relative one would be
// looked up there.
std::unique_ptr<Model> ModelModule::create(QObject* parent) const {
  if (parameterDir_.isEmpty()) return std::unique_ptr<Model>(create_(parent));
  if (chdir(parameterDir_.constData()) != 0)
    throw std::runtime_error(std::string("cannot enter the parameter copy: ") + std::strerror(errno));
  // Owned before the way back, so that the model is deleted if the second chdir throws.
  std::unique_ptr<Model> model(create_(parent));
  if (chdir(homeDir_.constData()) != 0)
    throw std::runtime_error(std::string("cannot return to the model directory: ") +
                             std::strerror(errno));
  return model;
}

QByteArray defaultModulePath() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "model.qor";
  const QByteArray exe(self, static_cast<int>(n));
  const QByteArray dir = exe.left(exe.lastIndexOf('/') + 1);
  // Beside qorhost in the build tree; in an installed tree, under lib/qorhost.
  const QByteArray beside = dir + "model.qor";
  const QByteArray installed = dir + QOR_MODULE_FROM_BIN "/model.qor";
  // The installed path is chosen only when it exists and the one beside does not. With neither
  // there, the path beside is returned, and load names that one in its error.
  return access(beside.constData(), F_OK) != 0 && access(installed.constData(), F_OK) == 0
             ? installed
             : beside;
}

QByteArray absolutePath(const QByteArray& path) {
  if (path.startsWith('/')) return path;
  char here[PATH_MAX];
  if (!getcwd(here, sizeof here)) return path;
  return QByteArray(here) + '/' + path;
}

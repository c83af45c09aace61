#include "module.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>

ModelModule::~ModelModule() {
  if (handle_) dlclose(handle_);
}

bool ModelModule::load(const QString& path, QString& error) {
  // dlopen searches the library path for a bare name; a module is always a file.
  path_ = QFileInfo(path).absoluteFilePath();
  if (!QFileInfo(path_).isFile()) {
    error = QStringLiteral("model module %1 does not exist").arg(path_);
    return false;
  }
  handle_ = dlopen(QFile::encodeName(path_).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    error = QStringLiteral("cannot load model module %1: %2")
                .arg(path_, QString::fromLocal8Bit(dlerror()));
    return false;
  }
  create_ = reinterpret_cast<CreateModelFunction>(dlsym(handle_, "create_model"));
  if (!create_) {
    error = QStringLiteral("model module %1 has no create_model function").arg(path_);
    dlclose(handle_);
    handle_ = nullptr;
    return false;
  }
  return true;
}

std::unique_ptr<Model> ModelModule::create(QObject* parent) const {
  return std::unique_ptr<Model>(create_(parent));
}

QString defaultModulePath() {
  const QFileInfo self(QStringLiteral("/proc/self/exe"));
  return QDir(QFileInfo(self.symLinkTarget()).absolutePath())
      .filePath(QStringLiteral("model.qor"));
}

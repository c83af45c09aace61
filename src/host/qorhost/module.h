#pragma once
// A loaded model module and the models it makes.

#include <QByteArray>
#include <QString>
#include <memory>

#include "host/model.h"

class ModelModule {
 public:
  ModelModule() = default;
  ~ModelModule();
  ModelModule(const ModelModule&) = delete;
  ModelModule& operator=(const ModelModule&) = delete;

  // Loads the module at `path` (absolute) and finds create_model.
  bool load(const QByteArray& path, QString& error);

  // Models are made in `parameterDir` (where they find view.v and pal.map), after
  // which the current directory is `homeDir` again. Empty (the default): in the
  // current directory.
  void makeIn(const QByteArray& parameterDir, const QByteArray& homeDir);
  // The parameter file the models read: view.v in the parameter directory, or in the
  // current directory.
  QByteArray parameterFile() const {
    return parameterDir_.isEmpty() ? QByteArray("view.v") : parameterDir_ + "/view.v";
  }

  // A new model from the module's factory; the caller owns it.
  std::unique_ptr<Model> create(QObject* parent = nullptr) const;

 private:
  void* handle_ = nullptr;
  CreateModelFunction create_ = nullptr;
  QByteArray parameterDir_, homeDir_;
};

// The module that qorhost loads when no --model is given: model.qor beside itself (a
// build tree), or else lib/qorhost/model.qor beside its bin directory (an install).
QByteArray defaultModulePath();

// `path` made absolute against the current directory, as bytes.
QByteArray absolutePath(const QByteArray& path);

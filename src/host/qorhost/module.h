#pragma once
// A loaded model module and the model it makes.

#include <QString>
#include <memory>

#include "host/model.h"

class ModelModule {
 public:
  ModelModule() = default;
  ~ModelModule();
  ModelModule(const ModelModule&) = delete;
  ModelModule& operator=(const ModelModule&) = delete;

  // Loads the module at `path` (made absolute first) and finds create_model.
  bool load(const QString& path, QString& error);
  const QString& path() const { return path_; }

  // A new model from the module's factory; the caller owns it.
  std::unique_ptr<Model> create(QObject* parent = nullptr) const;

 private:
  QString path_;
  void* handle_ = nullptr;
  CreateModelFunction create_ = nullptr;
};

// The module that qorhost loads when no --model is given: model.qor beside itself.
QString defaultModulePath();

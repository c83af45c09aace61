#include "host/model.h"

Model::Model(QObject* parent) : util::FileObject(parent) {}
Model::~Model() = default;

QString Model::helpString() const {
  return QStringLiteral("No help is available for this model.");
}

// Selection is not used by the host's viewer; a model that wants it overrides this.
void Model::postSelection(const QPoint& /*point*/, Viewer* /*viewer*/) {}

void Model::run() { emit runRequested(); }
void Model::stop() { emit stopRequested(); }
void Model::restart() { emit restartRequested(); }

#pragma once
// Base class of every model plug-in.
//
// The host drives a model only through these virtual hooks, in this slot order.
// Hooks taking a Viewer pass on to their argument-less forms by default, so a model
// overrides whichever form it needs. run(), stop() and restart() ask the host
// program, through the matching signals, to start or stop continuous stepping or to
// build the model anew.

#include <QPoint>
#include <QString>
#include <set>
#include <string>

#include "host/file_object.h"

class Viewer;

namespace storage {
class QORStorage;
}

class Model : public util::FileObject {
  Q_OBJECT
 public:
  explicit Model(QObject* parent = nullptr);
  ~Model() override;

  virtual void reread() {}
  virtual void step() {}
  virtual void modifiedFiles(const std::set<std::string>& /*files*/) { modifiedFiles(); }
  virtual void modifiedFiles() {}
  virtual QString helpString() const;
  virtual bool serialize(storage::QORStorage& /*store*/) { return false; }
  virtual int versionNumber(const QString& /*version*/) { return 0; }
  virtual QString version() const { return QString(""); }
  virtual void preDraw(Viewer* /*viewer*/) { preDraw(); }
  virtual void preDraw() {}
  virtual void draw(Viewer* /*viewer*/) { draw(); }
  virtual void draw() {}
  virtual void postDraw(Viewer* /*viewer*/) { postDraw(); }
  virtual void postDraw() {}
  virtual void initDraw(Viewer* /*viewer*/) { initDraw(); }
  virtual void initDraw() {}
  virtual void finalizeDraw(Viewer* /*viewer*/) { finalizeDraw(); }
  virtual void finalizeDraw() {}
  virtual void drawWithNames(Viewer* /*viewer*/) { drawWithNames(); }
  virtual void drawWithNames() {}
  virtual void postSelection(const QPoint& point, Viewer* viewer);
  virtual void initPrint() {}
  virtual void print() {}
  virtual void finalizePrint() {}
  virtual void run();
  virtual void stop();
  virtual void restart();

 signals:
  void runRequested();
  void stopRequested();
  void restartRequested();
};

// Signature of the one function a model module exports, with C linkage.
using CreateModelFunction = Model* (*)(QObject* parent);

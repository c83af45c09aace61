#pragma once
// Base class of every model plug-in, and the function a model module exports.
//
// The host drives a model only through these virtual hooks. Their order is fixed:
// a module built against this header calls them through slots of the virtual table
// laid out in this order, so a hook added, removed or moved would make every module
// built before it call the wrong function. New hooks go at the end.
//
// Hooks taking a Viewer pass on to their argument-less forms by default, so a model
// overrides whichever form it needs. qorhost calls, of these: step() (every step, in
// batch, picture and window runs); initDraw(), preDraw(), draw() and postDraw()
// through its viewer (the Viewer forms: once when the OpenGL context is made, then
// around each frame), and finalizeDraw() when the model leaves a viewer whose
// context exists (a restart, the window closing); helpString() for the viewer's help
// window. reread(), modifiedFiles(), serialize(), versionNumber(), version(),
// drawWithNames(), postSelection() and the print hooks are never called by qorhost;
// they serve other hosts of the same interface. run(), stop() and restart() go the
// other way: a model calls them to ask qorhost, through the matching signals, to
// start or stop continuous stepping or to build the model anew.

#include <QPoint>
#include <QString>
#include <set>
#include <string>
#include <type_traits>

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

// The module's factory: a new model, owned by the caller (or by `parent`). Every
// module defines it; declared here so each definition is checked against this
// signature, and visible even where a module hides its other symbols.
extern "C" __attribute__((visibility("default"))) Model* create_model(QObject* parent);
static_assert(std::is_same_v<decltype(&create_model), CreateModelFunction>,
              "create_model must have the signature the host looks up");

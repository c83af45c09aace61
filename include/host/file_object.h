#pragma once
// Base of the host's objects that are built from files (the model, the palette).

#include <QObject>

namespace util {

class FileObject : public QObject {
  Q_OBJECT
 public:
  explicit FileObject(QObject* parent = nullptr);
  ~FileObject() override;
};

}  // namespace util

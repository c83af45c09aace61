/*
 * Hands the parent to QObject, which deletes its children with itself.
 */
#include "host/file_object.h"

namespace util {

FileObject::FileObject(QObject* parent) : QObject(parent) {}
FileObject::~FileObject() = default;

}  // namespace util

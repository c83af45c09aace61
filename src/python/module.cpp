// qor._qor: the native part of the qor package.

#include "python/bindings.h"

PYBIND11_MODULE(_qor, m) {
  m.doc() = "The study's C++ libraries for the qor package; use qor, not this module.";
  qorpy::bindRecords(m);
  qorpy::bindMeasures(m);
  qorpy::bindSweep(m);
  qorpy::bindInference(m);
  qorpy::bindOrder(m);
}

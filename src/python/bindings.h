#pragma once
// The parts of the native module qor._qor, each registered by its own file. The
// Python package (qor/__init__.py) turns their plain results into pandas frames and
// their notes into warnings; these functions are its private layer.

#include <pybind11/pybind11.h>

namespace qorpy {

void bindRecords(pybind11::module_& m);   // records_binding.cpp
void bindMeasures(pybind11::module_& m);  // measures_binding.cpp
void bindSweep(pybind11::module_& m);     // sweep_binding.cpp
void bindInference(pybind11::module_& m);  // inference_binding.cpp
void bindOrder(pybind11::module_& m);     // order_binding.cpp

}  // namespace qorpy

#pragma once
// What every binding of the qor module needs: the study's errors as Python exceptions,
// its notes kept for Python's warnings, vectors handed to NumPy without a copy, and
// the parameters from a Python dict or a path.
//
// Threading: a NoteLog may be written by any number of threads at once (the study's
// workers say things while the GIL is released); everything else here needs the GIL.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "study/messages.h"
#include "study/measure/study_parameters.h"
#include "study/measure/study_run.h"

namespace qorpy {

namespace py = pybind11;

// The study's notes of one call, returned to Python with its result; the package's
// Python side issues each as a qor.DataWarning.
class NoteLog {
 public:
  study::Notes sink();
  py::list take();  // as text(), in the order said

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Text from the C++ side (a message, a plant's name, an input line) as a Python str:
// UTF-8, with each byte that is not shown as \xNN, so that no input makes a string
// that Python cannot take.
py::str text(const std::string& s);

// The error that refused the input, as the command line words it, raised as the
// Python exception that fits it: FileNotFoundError when `path` (if given) does not
// exist, KeyError for a name that is not there (a parameter, a column), ValueError for
// anything else.
[[noreturn]] void raiseStudyError(const study::StudyError& e, const std::string& path = {});

// A vector's contents as a one-dimensional NumPy array that owns them: no copy.
template <typename T>
py::array_t<T> toArray(std::vector<T>&& values) {
  auto* owned = new std::vector<T>(std::move(values));
  py::capsule free(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return py::array_t<T>(static_cast<py::ssize_t>(owned->size()), owned->data(), free);
}

// A read-only array over `count` doubles at `data`, `stride` bytes apart, kept alive by
// `owner` (the Python object that holds them): no copy.
py::array doubleView(const double* data, std::size_t count, std::size_t stride, py::handle owner);

// A progress report for the study's thread pools, which call it on the calling thread
// a few times a second while the GIL is released: it takes the GIL, checks for a
// signal (Ctrl+C raises KeyboardInterrupt there) and calls `report(done, total, what)`
// when `report` is not None. Either raising stops the computation, and the exception
// reaches the caller once the pool's threads have stopped. `report` is borrowed: the
// caller keeps it alive while the computation runs.
std::function<void(std::size_t)> pythonProgress(py::handle report, std::size_t total,
                                                const char* what);

// Runs `work` on a thread of its own while the calling thread (which holds the GIL)
// waits without it, checking for a signal every 50 ms. A signal (Ctrl+C raises
// KeyboardInterrupt) is raised at once and the work's thread is left to finish alone,
// so `work` must own everything it touches; an exception of `work` is rethrown here.
// For a long computation that has no progress points of its own (one analysis of a
// ring of millions of points).
void runInterruptibly(std::function<void()> work);

// The analysis parameters: `params` is a path to a view.v (or to the model directory
// that holds it), or a dict of view.v keys, each of which replaces the bundled
// example's value as `qorstudy measure --set Key=Value` does.
study::StudyParameters parametersFrom(const py::object& params);

// The records given from Python (qor.Record objects) with the parameters: what
// measures and sweeps run on. Records are numbered by their place in the list, which
// the null model's random streams follow as they follow the lines of an input file.
study::StudyData studyData(const py::list& records, const py::object& params);

}  // namespace qorpy

/*
 * Carries values across the border between the study's C++ code and Python: parameters and records
 * come in, while text, array views, notes and errors go out. parametersFrom turns a StudyError
 * into a Python exception on the spot, and studyData builds on it. Code that can run while the GIL
 * is released either touches no Python object, as the note sink does, or takes the GIL first, as
 * the progress report does.
 */
#include "python/conversions.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <fstream>
#include <sstream>

#include "study/import/bundled_example.h"
#include "study/file_reading.h"

namespace fs = std::filesystem;

namespace qorpy {

study::Notes NoteLog::sink() {
  // The function holds a bare pointer to this log, so the log must outlive every copy of it.
  return [this](const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
  };
}

py::list NoteLog::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  py::list out;
  for (const std::string& line : lines_) out.append(text(line));
  lines_.clear();
  return out;
}

py::str text(const std::string& s) {
  // The explicit length keeps embedded null bytes; a stray byte 0xFF comes out as the four
  // characters \xff.
  PyObject* str = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()),
                                       "backslashreplace");
  if (!str) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(str);
}

namespace {

[[noreturn]] void raise(PyObject* type, const std::string& message) {
  // The message goes through text() because it may quote input bytes that are not valid UTF-8.
  PyErr_SetObject(type, text(message).ptr());
  throw py::error_already_set();
}

}  // namespace

void raiseStudyError(const study::StudyError& e, const std::string& path) {
  const std::string message = e.what();
  if (!path.empty() && !fs::exists(path)) {
    // FileNotFoundError(errno, text, filename) would set .errno and .filename, and
    // str() would then repeat the path: the message is the only argument.
    raise(PyExc_FileNotFoundError, message);
  }
  // A name that the input does not have: a parameter that does not exist or is
  // missing from a view.v, a key that a grid cannot have, a column that is not in a
  // table ("TABLE: no angle column").
  bool missingName = message.find(": not a parameter;") != std::string::npos ||
                     message.find(" is missing (section [Main])") != std::string::npos ||
                     message.find(": unknown key '") != std::string::npos;
  // The second search starts at the ": no " found, so "TABLE: no angle column" is a KeyError, but
  // a " column" standing only before it is not.
  if (const auto no = message.find(": no "); no != std::string::npos)
    missingName = missingName || message.find(" column", no) != std::string::npos;
  raise(missingName ? PyExc_KeyError : PyExc_ValueError, message);
}

std::function<void(std::size_t)> pythonProgress(py::handle report, std::size_t total,
                                                const char* what) {
  return [report, total, what](std::size_t done) {
    py::gil_scoped_acquire locked;
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!report.is_none()) report(done, total, what);
  };
}

void runInterruptibly(std::function<void()> work) {
  struct State {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr error;
  };
  // Shared with the thread, which still writes here after an interrupt has ended this call and its
  // stack frame.
  const auto state = std::make_shared<State>();
  std::thread thread([state, work = std::move(work)] {
    std::exception_ptr error;
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    state->error = error;
    state->done = true;
    state->finished.notify_all();
  });
  {
    py::gil_scoped_release unlocked;
    std::unique_lock<std::mutex> lock(state->mutex);
    // The predicate is tested before the first wait, so work that finishes before the wait begins
    // is not missed.
    while (!state->finished.wait_for(lock, std::chrono::milliseconds(50), [&] { return state->done; })) {
      // Unlocked while waiting for the GIL, so that the finished work can store its result
      // meanwhile.
      lock.unlock();
      bool interrupted;
      {
        py::gil_scoped_acquire locked;
        interrupted = PyErr_CheckSignals() != 0;
        if (interrupted) {
          // Destroying a std::thread that is still joinable would terminate the process, so it is
          // detached before the throw.
          thread.detach();
          throw py::error_already_set();
        }
      }
      lock.lock();
    }
  }
  thread.join();
  if (state->error) std::rethrow_exception(state->error);
}

py::array doubleView(const double* data, std::size_t count, std::size_t stride,
                     py::handle owner) {
  // Given an owner as base, pybind11 wraps the pointer and holds a reference to the owner; without
  // one it would copy the data.
  py::array a(py::dtype::of<double>(), {static_cast<py::ssize_t>(count)},
              {static_cast<py::ssize_t>(stride)}, data, owner);
  py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return a;
}


study::StudyParameters parametersFrom(const py::object& params) {
  if (py::isinstance<py::dict>(params)) {
    study::Overrides overrides;
    for (const auto& [key, value] : params.cast<py::dict>()) {
      // Keys pass through str(), but a value must already be text: the string cast does not format
      // a number.
      overrides.emplace_back(py::str(key).cast<std::string>(), value.cast<std::string>());
    }
    try {
      return study::parseStudyParameters(study::bundledParameters(), "params", overrides);
    } catch (const study::StudyError& e) {
      raiseStudyError(e);
    }
  }
  const std::string path = params.cast<std::string>();
  const bool dir = fs::is_directory(path);
  try {
    if (dir) return study::readStudyParameters(path);
    return study::parseStudyParameters(study::readFileText(path, study::kParameterFileLimit), path);
  } catch (const study::StudyError& e) {
    // For a directory, the existence test must look at the view.v inside it, or a missing one
    // would be reported as a ValueError.
    raiseStudyError(e, dir ? (fs::path(path) / "view.v").string() : path);
  }
}

// The records given from Python, numbered by their place in the list (the null model's
// streams follow it, as they follow the order of an input file).
study::StudyData studyData(const py::list& records, const py::object& params) {
  study::StudyData data;
  data.parameters = parametersFrom(params);
  for (const py::handle r : records) {
    data.records.push_back(r.cast<study::StudyRecord>());
    // Taken after the push, so the first record gets 0 and the third gets 2.
    data.records.back().index = data.records.size() - 1;
  }
  return data;
}

}  // namespace qorpy

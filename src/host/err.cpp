#include "host/err.h"

#include <QIODevice>
#include <algorithm>
#include <cstdio>

namespace util {

namespace {

// Standard error, counting the line ends that pass through.
class CountingStderr : public QIODevice {
 public:
  CountingStderr() { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
  long long lines() const { return lines_; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    lines_ += std::count(data, data + size, '\n');
    // Lost text on a failing standard error cannot be reported anywhere else; the
    // stream goes on, so the count still tells the exit status.
    std::fwrite(data, 1, static_cast<size_t>(size), stderr);
    return size;
  }

 private:
  long long lines_ = 0;
};

// Defined before err, which writes into it, so it is made first and destroyed last.
CountingStderr device;

}  // namespace

QTextStream err(&device);

long long errLines() {
  err.flush();
  return device.lines();
}

}  // namespace util

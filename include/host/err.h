#pragma once
// The host's error stream: text written here goes to standard error.

#include <QTextStream>

namespace util {

extern QTextStream err;

}  // namespace util

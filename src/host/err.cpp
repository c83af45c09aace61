#include "host/err.h"

#include <cstdio>

namespace util {

QTextStream err(stderr, QIODevice::WriteOnly);

}  // namespace util

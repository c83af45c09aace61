#include "messages.h"

#include <cstdio>

void say(const QString& text) {
  std::fprintf(stderr, "qorhost: %s\n", text.toLocal8Bit().constData());
}

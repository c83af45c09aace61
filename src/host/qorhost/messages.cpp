/*
 * Formats each message as one line, plain information through stdio and problems through
 * util::err.
 */
#include "host/qorhost/messages.h"

#include <cstdio>

#include "host/err.h"

void say(const QString& text) {
  std::fprintf(stderr, "qorhost: %s\n", text.toLocal8Bit().constData());
}

void complain(const QString& text) { util::err << "qorhost: " << text << "\n" << Qt::flush; }

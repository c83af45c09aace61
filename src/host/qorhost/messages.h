#pragma once
// qorhost's own lines on standard error, each prefixed "qorhost: ".

#include <QString>

// A line of information (a summary, a saved picture).
void say(const QString& text);

// A problem: written on util::err, so it counts towards the exit status (host/err.h).
void complain(const QString& text);

#pragma once
// qorhost's own lines on standard error, each prefixed "qorhost: ".

#include <QString>

// A line of information (a summary, a saved picture).
void say(const QString& text);

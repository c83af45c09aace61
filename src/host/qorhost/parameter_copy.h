#pragma once
// The model's private copy of the directory's parameter file, for --set and --output.
//
// The model reads view.v and pal.map from its current directory. To run it with other
// values and leave the directory's files alone, qorhost writes a copy of view.v into
// its private directory, with the overrides applied and the values of every key
// whose name ends in "File" (InFile, OutFile) made absolute against the model
// directory, copies pal.map beside it, and makes the model there (ModelModule::makeIn).
// The copy keeps every other line as it is, byte for byte.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

struct ParameterEdits {
  // Key, value: every entry of the key gets the value (a --set, or OutFile).
  std::vector<std::pair<QByteArray, QByteArray>> values;
};

// The value the parameter file at `path` gives `key` in the model's section (its last
// entry), and whether it has one. The file is read as the model reads it: a FIFO or a
// device is never opened, and a file that cannot be read has no value.
bool parameterValue(const QByteArray& path, const QByteArray& key, QByteArray& value);

// How writing the copy went; a refusal's reason is in the message.
enum class CopyOutcome {
  Written,
  BadEdit,      // a key view.v does not have, or an OutFile of the edits naming a file
                // of the model's own: the command line's fault
  Unusable,     // view.v's own OutFile names a file of the model's own
  Failed,       // a file that cannot be read or written
};

// Writes `dir`/view.v (and pal.map when the model directory has one) from the files
// of `modelDir` (absolute) with `edits`. Anything but Written comes with the reason
// in `error`: a key of the edits that view.v does not have (naming the keys it has),
// an OutFile that is the model's input, parameter or palette file under whatever name
// (the model, running on the copy, would not recognise them and would overwrite
// them), or a file that cannot be read or written.
CopyOutcome writeParameterCopy(const QByteArray& modelDir, const QByteArray& viewCopy,
                               const QByteArray& paletteCopy, const ParameterEdits& edits,
                               QString& error);

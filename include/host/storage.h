#pragma once
// Storage a model may serialise its state into. The host's models keep none yet.

namespace storage {

class QORStorage {};

}  // namespace storage

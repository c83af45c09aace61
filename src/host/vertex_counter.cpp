#include "host/vertex.h"

namespace graph {

int vertex_counter = 0;

}  // namespace graph

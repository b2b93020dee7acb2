#include "GjfWriter.h"

namespace melliflux {

int GjfWriterMain(int, char*[]) { return 0; }

}  // namespace melliflux

#include "OutReader.h"

namespace melliflux {

int OutReaderMain(int, char*[]) { return 0; }

}  // namespace melliflux

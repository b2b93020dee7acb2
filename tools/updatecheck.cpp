#include "Bee.h"

// The server is fixed when the program is built (CMake cache variables
// MELLIFLUX_UPDATE_HOST, _PORT, _PATH and _TIMEOUT).
int main() {
  melliflux::UpdateServer server;
  server.host = MELLIFLUX_UPDATE_HOST;
  server.port = MELLIFLUX_UPDATE_PORT;
  server.path = MELLIFLUX_UPDATE_PATH;
  server.timeoutSeconds = MELLIFLUX_UPDATE_TIMEOUT;
  return melliflux::UpdateCheckMain(server);
}

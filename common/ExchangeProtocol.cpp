#include "ExchangeProtocol.h"

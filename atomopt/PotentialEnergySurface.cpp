#include "PotentialEnergySurface.h"

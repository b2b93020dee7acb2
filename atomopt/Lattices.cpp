#include "Lattices.h"

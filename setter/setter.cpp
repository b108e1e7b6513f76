#include "setter.h"

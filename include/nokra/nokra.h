// Every public header of nokra.
#pragma once

#include <nokra/strings/c_string.h>
#include <nokra/encoding/system.h>

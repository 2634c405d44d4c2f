#include "Support/TempDir.h"

#include "driver/base/services.h"

DriverServices gServices;

// The restricted Setup: entered without the Administrator password, the
// platform leaves SetupMiscMemFlags byte 0 at 0 and the forms gray what
// needs that password. The actions that would change those settings
// behind the forms' back (factory or custom defaults, the security restore)
// ask here first.
#pragma once

#include "uefi/base.h"

// TRUE, after telling the user, when Setup runs restricted. A flag variable
// that cannot be read counts as restricted.
BOOLEAN RefusedInRestrictedSetup();

// A library that carries the Informix client's XA switch as the driver library does: the linker
// keeps GetXaSwitch (and what it reaches) from the client's archive, and the version script
// exports that one name.
#include "sqli_xa.h"

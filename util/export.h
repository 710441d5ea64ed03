// Symbol export control of the utility library.
//
// Everything is hidden by default (-fvisibility=hidden); what the other libraries use is marked
// DRVUTIL_API. Inside drvutil the mark exports the symbol; outside it only declares it.
#pragma once

#define DRVUTIL_API __attribute__((visibility("default")))

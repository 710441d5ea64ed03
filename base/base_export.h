// Symbol export control of the framework library.
//
// Everything is hidden by default (-fvisibility=hidden); what the drivers use is marked
// DRVBASE_API. Inside drvbase the mark exports the symbol; outside it only declares it.
#pragma once

#define DRVBASE_API __attribute__((visibility("default")))

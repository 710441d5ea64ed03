// The operating-system layer of the utility library, all of it.
#pragma once

#include "bosdir.h"
#include "bosenv.h"
#include "boserror.h"
#include "bosfile.h"
#include "bosfname.h"
#include "boslib.h"
#include "bosline.h"
#include "bosmail.h"
#include "bospath.h"
#include "bosres.h"
#include "bostime.h"

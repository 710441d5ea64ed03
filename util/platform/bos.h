// The operating-system layer of the utility library, all of it.
#pragma once

#include "platform/bosdir.h"
#include "platform/bosenv.h"
#include "platform/boserror.h"
#include "platform/bosfile.h"
#include "platform/bosfname.h"
#include "platform/boslib.h"
#include "platform/bosline.h"
#include "platform/bosmail.h"
#include "platform/bospath.h"
#include "platform/bosres.h"
#include "platform/bostime.h"

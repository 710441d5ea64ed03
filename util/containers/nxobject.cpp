/*
 * Defines the root's out-of-line virtual destructor and its neutral ordering.
 */
#include "containers/nxobject.h"

NxObject::~NxObject() = default;

std::int16_t NxObject::compare(const NxObject*) const { return 0; }

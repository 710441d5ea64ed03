// The root of nearly every class of the four libraries.
//
// An NxObject can be destroyed through its virtual destructor by any library, whichever made it,
// and ordered against another through the virtual `compare` that the sorted containers use.
// Objects created with `new` come from the shared allocator (ram.h) and go back to it on
// `delete`; `new` yields null when memory is exhausted (no exception is ever thrown), so every
// caller checks the result. Stack, member and static objects are destroyed without freeing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "export.h"
#include "memory/ram.h"

class DRVUTIL_API NxObject {
 public:
  NxObject() = default;
  NxObject(const NxObject&) = default;
  NxObject& operator=(const NxObject&) = default;
  virtual ~NxObject();

  // Negative when this object orders before `other`, 0 when equal, positive when after.
  // The default treats all objects as equal.
  virtual std::int16_t compare(const NxObject* other) const;

  static void* operator new(std::size_t size) noexcept { return ramAlloc(size); }
  static void operator delete(void* block) noexcept { ramFree(block); }
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}
};

/*
 * Keeps the process's one resource library pointer and its reference count, which loading and
 * freeing both update through their addresses, and answers text lookups from that pointer.
 */
#include "diagnostics/baseres.h"

namespace {

BosResource* resource = nullptr;
std::uint32_t resourceRefs = 0;

}  // namespace

BosModule baseModule() { return reinterpret_cast<BosModule>(&baseModule); }

NxStatus baseLoadResources() {
  return bosLoadResourceDLL(baseModule(), 0, &resource, &resourceRefs);
}

void baseFreeResources() { bosFreeResourceDLL(&resource, &resourceRefs); }

const BosResource* baseResources() { return resource; }

std::size_t baseGetString(std::uint16_t id, char* buffer, std::size_t size) {
  return bosGetString(resource, id, buffer, size);
}

const char* baseResourceText(std::uint16_t id) {
  // Preset so that a lookup that leaves the pointer alone yields an empty string instead of null.
  const char* text = "";
  bosResourceText(resource, id, &text);
  return text;
}

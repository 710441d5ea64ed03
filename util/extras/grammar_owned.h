// What the grammar classes own (not exported): chains of objects and copied texts.
#pragma once

#include "memory/ram.h"

// Destroys a chain of objects linked by `next`, one by one, so that a chain of any length needs
// no deep stack: each object's link is cleared before it is destroyed.
template <typename T>
void grammarDestroyChain(T* first, T* T::*next) {
  while (first != nullptr) {
    T* after = first->*next;
    first->*next = nullptr;
    delete first;
    first = after;
  }
}

// Replaces the owned text in *field by a copy of `text` (null clears it). NxFailure, with *field
// unchanged, when memory runs out.
inline NxStatus grammarCopyText(char** field, const char* text) {
  char* copy = nullptr;
  if (text != nullptr && (copy = ramAllocStr(text)) == nullptr) return NxFailure;
  ramFree(*field);
  *field = copy;
  return NxSuccess;
}

// Releasing memory that may have held a secret: the bytes are overwritten first, in a way the
// compiler may not drop.
#pragma once

#include <cstddef>
#include <cstring>

#include "memory/ram.h"

// Overwrites `size` bytes with zeros. The C library's explicit_bzero is a memset that the
// compiler may not drop as a store to memory about to be freed.
inline void baseWipe(void* bytes, std::size_t size) {
  if (bytes == nullptr || size == 0) return;
  explicit_bzero(bytes, size);
}

// Frees an owned NUL-terminated text (ramFree) and clears the pointer; with `wipe` its bytes are
// overwritten first. Null is ignored.
inline void baseFreeText(char*& text, bool wipe) {
  if (text == nullptr) return;
  if (wipe) baseWipe(text, std::strlen(text));
  ramFree(text);
  text = nullptr;
}

// An owned text released when it goes out of scope (wiped when marked secret).
class BaseOwnedText {
 public:
  explicit BaseOwnedText(bool secret = false) : m_secret(secret) {}
  BaseOwnedText(const BaseOwnedText&) = delete;
  BaseOwnedText& operator=(const BaseOwnedText&) = delete;
  ~BaseOwnedText() { baseFreeText(m_text, m_secret); }
  char** out() { return &m_text; }
  const char* get() const { return m_text; }
  // Gives the text up to the caller, who owns it from now on.
  char* release() {
    char* text = m_text;
    m_text = nullptr;
    return text;
  }

 private:
  char* m_text = nullptr;
  bool m_secret;
};

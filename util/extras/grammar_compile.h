// The steps of a grammar's compilation, shared by its source files (not exported).
//
// Each step reports NxFailure with the reason filled into `error`; the grammar posts it.
#pragma once

#include <cstdint>
#include <cstring>

#include "extras/grammar.h"

// A growable array of plain values in memory of the shared allocator; doubles as it grows.
template <typename T>
class GrammarBuffer {
 public:
  GrammarBuffer() = default;
  GrammarBuffer(const GrammarBuffer&) = delete;
  GrammarBuffer& operator=(const GrammarBuffer&) = delete;
  ~GrammarBuffer() { ramFree(m_items); }

  // Appends a value; NxFailure, with nothing changed, when memory runs out.
  NxStatus push(const T& value) {
    if (m_count == m_capacity) {
      std::uint32_t capacity = m_capacity != 0 ? 2 * m_capacity : 16;
      if (capacity <= m_capacity || ramResize(&m_items, sizeof(T) * capacity) != NxSuccess) {
        return NxFailure;
      }
      m_capacity = capacity;
    }
    m_items[m_count++] = value;
    return NxSuccess;
  }
  // Makes room for n values, all zero; NxFailure when memory runs out.
  NxStatus resize(std::uint32_t n) {
    if (n > m_capacity) {
      if (ramResize(&m_items, sizeof(T) * static_cast<std::size_t>(n)) != NxSuccess)
        return NxFailure;
      m_capacity = n;
    }
    if (n > m_count)
      std::memset(static_cast<void*>(m_items + m_count), 0, sizeof(T) * (n - m_count));
    m_count = n;
    return NxSuccess;
  }
  void truncate(std::uint32_t n) {
    if (n < m_count) m_count = n;
  }

  std::uint32_t count() const { return m_count; }
  T& operator[](std::uint32_t i) { return m_items[i]; }
  const T& operator[](std::uint32_t i) const { return m_items[i]; }

 private:
  T* m_items = nullptr;
  std::uint32_t m_count = 0;
  std::uint32_t m_capacity = 0;
};

// Copies a text into one of the error's text fields, cut to fit.
void grammarSetText(char (&field)[64], const char* text);

// Reads one production text into `production` (name, compiled alternatives, element places).
NxStatus grammarReadProduction(const char* text, std::uint32_t entry, NxKeywordList* keywords,
                               NxProduction* production, NxGrammarError* error);

// Marks what can match empty input, refuses repeated groups that can and left recursion, and
// builds every production's FIRST list anew.
NxStatus grammarAnalyse(NxProduction* productions, NxGrammarError* error);

// Builds every production's states anew from its alternatives and the FIRST lists.
NxStatus grammarBuildStates(NxProduction* productions, NxGrammarError* error);

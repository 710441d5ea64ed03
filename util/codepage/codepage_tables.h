// The data of the code-page layer (codepage_tables.cpp, written by codepage_tables.py). Internal
// to the utility library.
#pragma once

#include <cstddef>
#include <cstdint>

struct CodePageTable {
  std::uint32_t codePage;
  std::uint8_t charClass[256];  // CpCharClass bits
  std::uint8_t upper[256];
  std::uint8_t lower[256];
};

// One 16-bit unit and its case partner; sorted by `from`.
struct WideCasePair {
  char16_t from;
  char16_t to;
};

extern const CodePageTable kCodePageTables[];
extern const std::size_t kCodePageTableCount;
extern const WideCasePair kWideToUpper[];
extern const std::size_t kWideToUpperCount;
extern const WideCasePair kWideToLower[];
extern const std::size_t kWideToLowerCount;

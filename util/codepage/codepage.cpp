#include "codepage/codepage.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "codepage/codepage_tables.h"
#include "threads/mds.h"

namespace {

struct CodesetName {
  const char* name;  // lower case, without "-" and "_"
  std::uint32_t codePage;
};

// Codeset names as glibc and iconv spell them, and the Windows code pages they are.
constexpr CodesetName kCodesets[] = {
    {"utf8", 65001},       {"cp1252", 1252},     {"windows1252", 1252}, {"iso88591", 28591},
    {"latin1", 28591},     {"iso885915", 28605}, {"latin9", 28605},     {"iso88592", 28592},
    {"latin2", 28592},     {"cp1250", 1250},     {"windows1250", 1250}, {"cp1251", 1251},
    {"windows1251", 1251}, {"koi8r", 20866},     {"sjis", 932},         {"shiftjis", 932},
    {"cp932", 932},        {"windows31j", 932},  {"gbk", 936},          {"cp936", 936},
    {"gb2312", 936},       {"euccn", 936},       {"euckr", 949},        {"cp949", 949},
    {"uhc", 949},          {"big5", 950},        {"cp950", 950},        {"big5hkscs", 950},
    {"eucjp", 20932},      {"gb18030", 54936},   {"iso88595", 28595},   {"iso88597", 28597},
    {"iso88599", 28599},   {"tis620", 874},      {"cp1253", 1253},      {"cp1254", 1254},
    {"cp1255", 1255},      {"cp1256", 1256},     {"cp1257", 1257},      {"cp1258", 1258},
};

constexpr std::uint32_t kDefaultCodePage = 1252;

const CodePageTable* findTable(std::uint32_t codePage) {
  for (std::size_t i = 0; i < kCodePageTableCount; ++i) {
    if (kCodePageTables[i].codePage == codePage) return &kCodePageTables[i];
  }
  return nullptr;
}

// A page without tables of its own gets the ASCII-only rules of the UTF-8 tables.
const CodePageTable* tableFor(std::uint32_t codePage) {
  const CodePageTable* table = findTable(codePage);
  return table != nullptr ? table : findTable(65001);
}

const char* envValue(const char* name) {
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? value : nullptr;
}

// The environment's choice, taken once for the process.
std::uint32_t environmentCodePage() {
  static const std::uint32_t codePage = cpCodePageFromEnvironment();
  return codePage;
}

std::atomic<std::uint32_t> testCodePage{0};
std::atomic<const CodePageTable*> activeTable{nullptr};

const CodePageTable* active() {
  const CodePageTable* table = activeTable.load(std::memory_order_acquire);
  if (table == nullptr) {
    table = tableFor(cpAnsiCodePage());
    activeTable.store(table, std::memory_order_release);
  }
  return table;
}

std::size_t findPair(const WideCasePair* pairs, std::size_t count, char16_t unit) {
  std::size_t lo = 0, hi = count;
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (pairs[mid].from < unit) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

char16_t mapWide(const WideCasePair* pairs, std::size_t count, char16_t unit) {
  std::size_t i = findPair(pairs, count, unit);
  return (i < count && pairs[i].from == unit) ? pairs[i].to : unit;
}

}  // namespace

std::uint32_t cpCodePageFromLocale(const char* localeName) {
  if (localeName == nullptr) return kDefaultCodePage;
  const char* dot = std::strchr(localeName, '.');
  if (dot == nullptr) return kDefaultCodePage;  // C, POSIX, or a name without codeset
  char name[32];
  std::size_t n = 0;
  for (const char* p = dot + 1; *p != '\0' && *p != '@'; ++p) {
    if (*p == '-' || *p == '_') continue;
    if (n + 1 >= sizeof(name)) return kDefaultCodePage;  // no codeset is this long
    char c = *p;
    name[n++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  name[n] = '\0';
  for (const CodesetName& entry : kCodesets) {
    if (std::strcmp(entry.name, name) == 0) return entry.codePage;
  }
  return kDefaultCodePage;
}

std::uint32_t cpCodePageFromEnvironment() {
  if (const char* value = envValue("DRV_ANSI_CODEPAGE")) {
    char* end = nullptr;
    unsigned long number = std::strtoul(value, &end, 10);
    if (end != value && *end == '\0' && number > 0 && number <= 65535) {
      return static_cast<std::uint32_t>(number);
    }
  }
  const char* locale = envValue("LC_ALL");
  if (locale == nullptr) locale = envValue("LC_CTYPE");
  if (locale == nullptr) locale = envValue("LANG");
  return cpCodePageFromLocale(locale);
}

std::uint32_t cpAnsiCodePage() {
  std::uint32_t selected = testCodePage.load(std::memory_order_acquire);
  return selected != 0 ? selected : environmentCodePage();
}

bool cpIsSupported(std::uint32_t codePage) { return findTable(codePage) != nullptr; }

std::uint8_t cpCharClass(unsigned char byte) { return active()->charClass[byte]; }

unsigned char cpToUpper(unsigned char byte) { return active()->upper[byte]; }

unsigned char cpToLower(unsigned char byte) { return active()->lower[byte]; }

bool cpEqualCi(const char* a, const char* b, std::uint32_t n) {
  const CodePageTable* table = active();
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (((table->charClass[ca] | table->charClass[cb]) & CP_LEAD) != 0) {
      if (ca != cb) return false;
      if (i + 1 < n && a[i + 1] != b[i + 1]) return false;
      ++i;  // the trail byte was compared as it is
      continue;
    }
    if (ca != cb && table->upper[ca] != table->upper[cb]) return false;
  }
  return true;
}

void cpUpperBuff(char* text, std::uint32_t n) {
  const CodePageTable* table = active();
  for (std::uint32_t i = 0; i < n; ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (table->charClass[byte] & CP_LEAD) {
      ++i;  // the trail byte stays as it is
      continue;
    }
    text[i] = static_cast<char>(table->upper[byte]);
  }
}

char* cpUpper(char* text) {
  cpUpperBuff(text, static_cast<std::uint32_t>(std::strlen(text)));
  return text;
}

char16_t cpWideToUpper(char16_t unit) {
  if (unit < 0x80) return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - 32) : unit;
  return mapWide(kWideToUpper, kWideToUpperCount, unit);
}

char16_t cpWideToLower(char16_t unit) {
  if (unit < 0x80) return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit;
  return mapWide(kWideToLower, kWideToLowerCount, unit);
}

#if DRV_TEST_HOOKS
void cpTestSetCodePage(std::uint32_t codePage) {
  testCodePage.store(codePage, std::memory_order_release);
  activeTable.store(nullptr, std::memory_order_release);
}
#endif

std::uint32_t cpCallCodePage() {
  const auto* info = static_cast<const std::uint32_t*>(mdsGetPerThreadData(PTH_UNICODE_INFO));
  return info != nullptr && info[3] != 0 ? info[3] : cpAnsiCodePage();
}

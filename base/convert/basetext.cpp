// Text between the application's code page, UCS-2 and UTF-8.
#include "convert/basetext.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "connection/baseconn.h"
#include "diagnostics/baseerr.h"
#include "codepage/codepage.h"
#include "memory/ram.h"

namespace {

// 22018, and the messages that name a character refused on its way towards the server.
constexpr std::uint16_t kStateBadCharacter = 41;
constexpr std::uint16_t kMsgNotInCodePage = 6087;
constexpr std::uint16_t kMsgLoneSurrogate = 6090;

// Longest source a conversion takes (the character-set routines count in 32 bits).
constexpr std::size_t kMaxSource = std::size_t{1} << 30;
// Output work area, and the most source bytes a chunk through it may hold: no pair makes more
// than four output bytes of a source byte.
constexpr std::size_t kWorkBytes = 4096;
constexpr std::size_t kChunkBytes = kWorkBytes / 4;

constexpr bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

char16_t unitAt(const unsigned char* p) {
  char16_t unit;
  std::memcpy(&unit, p, sizeof unit);
  return unit;
}

constexpr bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// A character of the framework's UTF-8 as the decoder of ucwchar.h reads it: a byte 0xC0-0xDF
// with the byte after it, 0xE0-0xEF with the two after it (whatever they are), any other byte
// alone. A surrogate pair in two three-byte sequences is one character, and so is a four-byte
// sequence of a lead and three continuation bytes (the decoder takes each of its bytes alone).
// The unit of the three-byte sequence at p, computed as the decoder does (the continuation
// marks are not looked at).
char16_t threeByteUnit(const unsigned char* p) {
  return static_cast<char16_t>(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
}

std::size_t utf8CharBytes(const unsigned char* p, std::size_t left) {
  const unsigned b = p[0];
  if (b >= 0xC0 && b <= 0xDF && left >= 2) return 2;
  if (b >= 0xE0 && b <= 0xEF && left >= 3) {
    if (left >= 6 && isHighSurrogate(threeByteUnit(p)) && p[3] >= 0xE0 && p[3] <= 0xEF &&
        isLowSurrogate(threeByteUnit(p + 3))) {
      return 6;
    }
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF7 && left >= 4 && isContinuation(p[1]) && isContinuation(p[2]) &&
      isContinuation(p[3])) {
    return 4;
  }
  return 1;
}

// A character of the code page 65001 as the system decoder reads it: a lead byte with as many
// continuation bytes as it announces, any other byte alone (the decoder passes over an invalid
// byte by itself).
std::size_t codePageUtf8CharBytes(const unsigned char* p, std::size_t left) {
  const unsigned b = p[0];
  std::size_t n = 1;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
  }
  if (n > left) return 1;
  for (std::size_t i = 1; i < n; ++i) {
    if (!isContinuation(p[i])) return 1;
  }
  return n;
}

// The most code-page bytes one UCS-2 unit becomes, in the code page the conversions write: the
// call's, which a connection's AppCodePage may set apart from the process's.
std::size_t ansiBytesPerUnit() {
  const std::uint32_t page = cpCallCodePage();
  if (page == 65001) return 3;
  if (page == 932 || page == 936 || page == 949 || page == 950) return 2;
  return cpIsSupported(page) ? 1 : 4;  // the single-byte pages with tables; others unknown
}

// Where converted text ends: at its first NUL character. In UTF-8 that includes the overlong
// sequences that the decoder of ucwchar.h reads as a 0 unit (C0 80, E0 80 80).
std::size_t textEnd(BaseTextForm form, const unsigned char* p, std::size_t n) {
  if (form == BaseTextUcs2) {
    for (std::size_t i = 0; i + 1 < n; i += 2) {
      if (p[i] == 0 && p[i + 1] == 0) return i;
    }
    return n;
  }
  if (form == BaseTextUtf8) {
    for (std::size_t i = 0; i < n;) {
      const unsigned b = p[i];
      if (b >= 0xE0 && b <= 0xEF && n - i >= 3) {
        if ((b & 0x0F) == 0 && (p[i + 1] & 0x3F) == 0 && (p[i + 2] & 0x3F) == 0) return i;
        i += 3;
      } else if (b >= 0xC0 && b <= 0xDF && n - i >= 2) {
        if ((b & 0x1F) == 0 && (p[i + 1] & 0x3F) == 0) return i;
        i += 2;
      } else {
        if (b == 0) return i;
        ++i;
      }
    }
    return n;
  }
  const void* nul = std::memchr(p, 0, n);
  return nul != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - p) : n;
}

// UCS-2 to the code page, strictly (the refused character in *refused) or not.
NxConvertReturn ucs2ToAnsi(char* dst, std::uint32_t dstBytes, const char16_t* src,
                           std::uint32_t srcUnits, std::uint32_t* count, char32_t* refused) {
  if (refused != nullptr) return ucUCS2ToAnsiStrict(dst, dstBytes, src, srcUnits, count, refused);
  return ucUCS2ToAnsi(dst, dstBytes, src, srcUnits, 0, count, 0);
}

// UCS-2 to UTF-8; strictly, a surrogate unit without its partner ends the text there: the units
// before it are converted and CONVERT_REFUSED follows when they fit.
NxConvertReturn ucs2ToUtf8(char* dst, std::uint32_t dstBytes, const char16_t* src,
                           std::uint32_t srcUnits, std::uint32_t* count, char32_t* refused) {
  std::uint32_t units = srcUnits;
  if (refused != nullptr) units = ucUnpairedSurrogate(src, srcUnits);
  NxConvertReturn result = CONVERT_OK;
  *count = 0;
  if (units > 0) result = ucUCS2ToUTF8(dst, dstBytes, src, units, count);
  if (result == CONVERT_OK && units < srcUnits) {
    *refused = src[units];
    return CONVERT_REFUSED;
  }
  return result;
}

// One call of the routine of the pair: `bytes` of src into room bytes of dst; both aligned for
// 16-bit units when they are UCS-2. With `refused`, the strict routines (the refused character
// goes there).
NxConvertReturn convertOnce(BaseTextForm from, const unsigned char* src, std::size_t bytes,
                            BaseTextForm to, unsigned char* dst, std::size_t room,
                            std::size_t* written, char32_t* refused) {
  *written = 0;
  const auto srcBytes = static_cast<std::uint32_t>(bytes);
  const auto dstBytes = static_cast<std::uint32_t>(std::min<std::size_t>(room, UINT32_MAX));
  const std::uint32_t srcUnits = srcBytes / 2;
  const std::uint32_t dstUnits = dstBytes / 2;
  if (from == BaseTextUcs2 && srcUnits == 0) return CONVERT_OK;  // an odd last byte
  if (to == BaseTextUcs2 ? dstUnits == 0 : dstBytes == 0) return CONVERT_TRUNCATED;
  const auto* in = reinterpret_cast<const char*>(src);
  const auto* in16 = reinterpret_cast<const char16_t*>(src);
  auto* out = reinterpret_cast<char*>(dst);
  auto* out16 = reinterpret_cast<char16_t*>(dst);
  std::uint32_t count = 0;
  NxConvertReturn result = CONVERT_BAD_ARGUMENT;
  // A leading run of ASCII passes between a code page with tables (ASCII in 0x00-0x7F, as every
  // one of them is) and UCS-2 without the system conversion.
  if (from * 3 + to == BaseTextAnsi * 3 + BaseTextUcs2 && cpIsSupported(cpAnsiCodePage())) {
    std::uint32_t run = 0;
    while (run < srcBytes && run < dstUnits && src[run] < 0x80) {
      out16[run] = src[run];
      ++run;
    }
    if (run == srcBytes || run == dstUnits) {
      *written = std::size_t{run} * 2;
      return run == srcBytes ? CONVERT_OK : CONVERT_TRUNCATED;
    }
    result = ucAnsiToUCS2(out16 + run, dstUnits - run, in + run, srcBytes - run, 0, &count, 0);
    *written = (std::size_t{run} + count) * 2;
    return result;
  }
  if (from * 3 + to == BaseTextUcs2 * 3 + BaseTextAnsi && cpIsSupported(cpAnsiCodePage())) {
    std::uint32_t run = 0;
    while (run < srcUnits && run < dstBytes && in16[run] < 0x80) {
      out[run] = static_cast<char>(in16[run]);
      ++run;
    }
    if (run == srcUnits || run == dstBytes) {
      *written = run;
      return run == srcUnits ? CONVERT_OK : CONVERT_TRUNCATED;
    }
    result = ucs2ToAnsi(out + run, dstBytes - run, in16 + run, srcUnits - run, &count, refused);
    *written = std::size_t{run} + count;
    return result;
  }
  switch (from * 3 + to) {
    case BaseTextAnsi * 3 + BaseTextUcs2:
      result = ucAnsiToUCS2(out16, dstUnits, in, srcBytes, 0, &count, 0);
      count *= 2;
      break;
    case BaseTextAnsi * 3 + BaseTextUtf8:
      result = ucAnsiToUTF8(out, dstBytes, in, srcBytes, 0, &count, 0);
      break;
    case BaseTextUcs2 * 3 + BaseTextAnsi:
      result = ucs2ToAnsi(out, dstBytes, in16, srcUnits, &count, refused);
      break;
    case BaseTextUcs2 * 3 + BaseTextUtf8:
      result = ucs2ToUtf8(out, dstBytes, in16, srcUnits, &count, refused);
      break;
    case BaseTextUtf8 * 3 + BaseTextAnsi:
      result = refused != nullptr ? ucUTF8ToAnsiStrict(out, dstBytes, in, srcBytes, &count, refused)
                                  : ucUTF8ToAnsi(out, dstBytes, in, srcBytes, 0, &count, 0);
      break;
    case BaseTextUtf8 * 3 + BaseTextUcs2:
      result = ucUTF8ToUCS2(out16, dstUnits, in, srcBytes, &count);
      count *= 2;
      break;
    default:
      break;
  }
  *written = count;
  return result;
}

// Where a copy of the first `room` of the `n` bytes at src (room < n) ends so that no character
// is cut: `room`, or the start of the character that the byte at `room` belongs to. Text of the
// UTF-8 forms and UCS-2 is looked at only around that byte, so that a long value read in
// pieces costs nothing per byte here; a double-byte code page's lead bytes are told apart only
// by walking from the start. For valid text the end is the one a walk character by character
// (baseTextCharBytes) would find.
std::size_t wholeCharactersIn(BaseTextForm form, const unsigned char* src, std::size_t n,
                              std::size_t room) {
  if (form == BaseTextUcs2) {
    std::size_t cut = room & ~std::size_t{1};
    // The low half of a pair stays with its high half.
    if (cut >= 2 && cut + 2 <= n && isHighSurrogate(unitAt(src + cut - 2)) &&
        isLowSurrogate(unitAt(src + cut))) {
      cut -= 2;
    }
    return cut;
  }
  const std::uint32_t page = form == BaseTextAnsi ? cpAnsiCodePage() : 0;
  if (form == BaseTextAnsi && page != 65001) {
    if (ansiBytesPerUnit() == 1) return room;  // every byte is a character
    std::size_t take = 0;
    while (take < n) {
      const std::size_t step = cpIsLeadByte(src[take]) && n - take >= 2 ? 2 : 1;
      if (take + step > room) break;
      take += step;
    }
    return take;
  }
  // UTF-8: back over the continuation bytes to the lead byte of the character at `room`; the
  // character ends before `room` or is left for the next piece.
  std::size_t lead = room;
  while (lead > 0 && room - lead < 3 && isContinuation(src[lead])) --lead;
  std::size_t cut = room;
  if (lead < room && !isContinuation(src[lead])) {
    const std::size_t bytes = form == BaseTextUtf8 ? utf8CharBytes(src + lead, n - lead)
                                                   : codePageUtf8CharBytes(src + lead, n - lead);
    if (lead + bytes > room) cut = lead;
  }
  // The framework's UTF-8 keeps a surrogate pair, two three-byte sequences, together.
  if (form == BaseTextUtf8 && cut >= 3 && utf8CharBytes(src + cut - 3, n - cut + 3) == 6) {
    cut -= 3;
  }
  return cut;
}

// Equal forms: as many whole characters as fit.
BaseTextRun copyText(BaseTextForm form, const unsigned char* src, std::size_t n, unsigned char* dst,
                     std::size_t room) {
  BaseTextRun run;
  std::size_t take = n;
  if (dst != nullptr && n > room) {
    take = wholeCharactersIn(form, src, n, room);
    run.result = CONVERT_TRUNCATED;
  }
  if (dst != nullptr && take > 0) std::memcpy(dst, src, take);
  run.consumed = take;
  run.written = take;
  return run;
}

}  // namespace

BaseTextForm baseDriverTextForm(InternalType type, const nxUnicodeInfo& modes) {
  switch (type) {
    case IT_WIDE:
      return baseTextFormOfMode(modes.mode1);
    case IT_UCS2:
      return BaseTextUcs2;
    case IT_UTF8:
      return BaseTextUtf8;
    default:
      return BaseTextAnsi;
  }
}

BaseTextForm baseAppTextForm(InternalType type, const nxUnicodeInfo& modes) {
  return type == IT_WIDE ? baseTextFormOfMode(modes.mode2) : baseDriverTextForm(type, modes);
}

std::size_t baseTextCharBytes(BaseTextForm form, const unsigned char* p, const unsigned char* end) {
  const auto left = static_cast<std::size_t>(end - p);
  switch (form) {
    case BaseTextUcs2:
      if (left < 2) return left;
      if (left >= 4 && isHighSurrogate(unitAt(p)) && isLowSurrogate(unitAt(p + 2))) return 4;
      return 2;
    case BaseTextUtf8:
      return utf8CharBytes(p, left);
    default:
      if (cpAnsiCodePage() == 65001) return codePageUtf8CharBytes(p, left);
      return cpIsLeadByte(p[0]) && left >= 2 ? 2 : 1;
  }
}

std::size_t baseTerminatedTextBytes(BaseTextForm form, const void* text) {
  const auto* p = static_cast<const unsigned char*>(text);
  if (form != BaseTextUcs2) return std::strlen(reinterpret_cast<const char*>(p));
  std::size_t n = 0;
  while (p[n] != 0 || p[n + 1] != 0) n += 2;
  return n;
}

std::size_t baseTextOutputBound(BaseTextForm from, BaseTextForm to, std::size_t sourceBytes) {
  if (from == to) return sourceBytes;
  const std::size_t units = (sourceBytes + 1) / 2;
  switch (from * 3 + to) {
    case BaseTextAnsi * 3 + BaseTextUcs2:
      return 2 * sourceBytes;
    case BaseTextAnsi * 3 + BaseTextUtf8:
      return 3 * sourceBytes;
    case BaseTextUtf8 * 3 + BaseTextUcs2:
      return 2 * sourceBytes;
    case BaseTextUtf8 * 3 + BaseTextAnsi:
      return ansiBytesPerUnit() * sourceBytes;
    case BaseTextUcs2 * 3 + BaseTextUtf8:
      return 3 * units;
    default:
      return ansiBytesPerUnit() * units;  // UCS-2 to the code page
  }
}

BaseTextRun baseConvertText(BaseTextForm from, const void* source, std::size_t sourceBytes,
                            BaseTextForm to, void* target, std::size_t room, bool strict) {
  BaseTextRun run;
  char32_t* const refused = strict ? &run.refused : nullptr;
  const auto* src = static_cast<const unsigned char*>(source);
  auto* dst = static_cast<unsigned char*>(target);
  if (src == nullptr || sourceBytes == 0) return run;
  if (sourceBytes > kMaxSource) {
    run.result = CONVERT_BAD_ARGUMENT;
    return run;
  }
  if (from == to) return copyText(from, src, sourceBytes, dst, room);

  const std::size_t n = textEnd(from, src, sourceBytes);
  if (n == 0) {
    run.consumed = sourceBytes;
    return run;
  }
  const bool stageSource = from == BaseTextUcs2 && (reinterpret_cast<std::uintptr_t>(src) & 1) != 0;
  const bool stageTarget =
      dst != nullptr && to == BaseTextUcs2 && (reinterpret_cast<std::uintptr_t>(dst) & 1) != 0;
  if (dst != nullptr && !stageSource && !stageTarget && baseTextOutputBound(from, to, n) <= room) {
    // The whole text surely fits: one call straight into the target.
    NxConvertReturn result = convertOnce(from, src, n, to, dst, room, &run.written, refused);
    if (result == CONVERT_OK) run.consumed = sourceBytes;
    if (result != CONVERT_TRUNCATED) {
      run.result = result;
      return run;
    }
    run.written = 0;
  }

  // Chunk by chunk, whole characters each: a chunk whose output does not fit is halved until a
  // single character is left over, so the output ends exactly after the last whole character.
  // A chunk goes straight into the target only when its output surely fits; any other goes
  // through the work area, so that no attempt leaves bytes behind the output in the target.
  alignas(char16_t) unsigned char work[kWorkBytes];
  alignas(char16_t) unsigned char stage[kChunkBytes + 8];
  const std::size_t minOut = to == BaseTextUcs2 ? 2 : 1;
  std::size_t pos = 0;
  std::size_t written = 0;
  std::size_t chars = 0;  // characters of the next attempt; 0: as many as could fit
  // The end of a chunk of at most `want` characters and, unless the first alone is longer, at
  // most `limit` bytes.
  auto advance = [&](std::size_t want, std::size_t limit, std::size_t* count) {
    std::size_t end = pos;
    *count = 0;
    while (end < n && *count < want) {
      std::size_t step = baseTextCharBytes(from, src + end, src + n);
      if (*count > 0 && end + step - pos > limit) break;
      end += step;
      ++*count;
    }
    return end;
  };
  while (pos < n) {
    const std::size_t avail = dst != nullptr ? room - written : kWorkBytes;
    if (avail < minOut) {
      run.result = CONVERT_TRUNCATED;
      break;
    }
    const std::size_t want = chars != 0 ? chars : std::max<std::size_t>(1, avail / minOut);
    std::size_t count = 0;
    const bool staged = dst == nullptr || stageSource || stageTarget;
    std::size_t end = advance(want, staged ? kChunkBytes : SIZE_MAX, &count);
    const bool direct = !staged && baseTextOutputBound(from, to, end - pos) <= avail;
    if (!staged && !direct) end = advance(want, kChunkBytes, &count);
    const unsigned char* in = src + pos;
    if (stageSource) {
      std::memcpy(stage, in, end - pos);
      in = stage;
    }
    unsigned char* out = direct ? dst + written : work;
    std::size_t piece = 0;
    NxConvertReturn result =
        convertOnce(from, in, end - pos, to, out, direct ? avail : std::min(avail, kWorkBytes),
                    &piece, refused);
    if (result == CONVERT_BAD_ARGUMENT) {
      run.result = result;
      break;
    }
    if (result == CONVERT_REFUSED) {
      // The characters before the refused one are written; nothing of it or after it.
      if (!direct && dst != nullptr) std::memcpy(dst + written, work, piece);
      written += piece;
      run.result = result;
      break;
    }
    if (result == CONVERT_TRUNCATED) {
      if (count <= 1) {
        run.result = CONVERT_TRUNCATED;
        break;
      }
      chars = count / 2;
      continue;
    }
    if (!direct && dst != nullptr) std::memcpy(dst + written, work, piece);
    pos = end;
    written += piece;
    chars = 0;
  }
  run.consumed = pos >= n ? sourceBytes : pos;
  run.written = written;
  return run;
}

void basePostRefusedCharacter(char32_t character) {
  char name[12];
  ucCharacterName(character, name);
  if (ucIsSurrogate(character)) {
    addOdbcError(kStateBadCharacter, kMsgLoneSurrogate) << name;
  } else {
    addOdbcError(kStateBadCharacter, kMsgNotInCodePage) << name << cpCallCodePage();
  }
}

NxStatus BaseApplyCodePage(InternalType sourceType, const void* source, SQLLEN sourceLength,
                           InternalType targetType, void** target, SQLLEN* targetLength,
                           SQLLEN sourceOffset, const nxUnicodeInfo& modes, bool towardsServer,
                           bool lengthInCharacters) {
  if (source == nullptr) return NxSuccess;
  if (target == nullptr || (*target != nullptr && targetLength == nullptr)) {
    addOdbcError(17);
    return NxFailure;
  }
  if (sourceOffset < 0 || (sourceLength < 0 && sourceLength != SQL_NTS)) {
    addOdbcError(82);
    return NxFailure;
  }
  const BaseTextForm from =
      towardsServer ? baseAppTextForm(sourceType, modes) : baseDriverTextForm(sourceType, modes);
  const BaseTextForm to =
      towardsServer ? baseDriverTextForm(targetType, modes) : baseAppTextForm(targetType, modes);
  const auto* text = static_cast<const unsigned char*>(source) + sourceOffset;
  std::size_t rest = 0;
  if (sourceLength == SQL_NTS || sourceLength == 0) {
    rest = baseTerminatedTextBytes(from, text);
  } else if (sourceLength > sourceOffset) {
    rest = static_cast<std::size_t>(sourceLength - sourceOffset);
  }
  if (rest > kMaxSource) {
    addOdbcError(60, 6088);
    return NxFailure;
  }

  const std::size_t unit = baseTextTerminatorSize(to);
  auto* out = static_cast<unsigned char*>(*target);
  std::size_t size = 0;
  std::size_t room = 0;
  if (out == nullptr) {
    size = baseTextOutputBound(from, to, rest) + unit;
    out = static_cast<unsigned char*>(ramAllocZ(size));
    if (out == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    *target = out;
    room = size - unit;
  } else {
    size = *targetLength > 0 ? static_cast<std::size_t>(*targetLength) : 0;
    room = size;
  }

  const BaseTextRun run = baseConvertText(from, text, rest, to, out, room, towardsServer);
  if (run.result == CONVERT_BAD_ARGUMENT) {
    addOdbcError(60, 6088);
    return NxFailure;
  }
  if (run.result == CONVERT_REFUSED) {
    basePostRefusedCharacter(run.refused);
    return NxFailure;
  }
  std::size_t length = run.written;
  if (length + unit <= size) std::memset(out + length, 0, unit);
  // A copy that carried the source's terminator does not count it.
  if (from == to && length >= unit && out[length - 1] == 0 && out[length - unit] == 0) {
    length -= unit;
  }
  if (run.result == CONVERT_TRUNCATED) addOdbcWarning(4, 6086);
  if (targetLength != nullptr) {
    *targetLength =
        static_cast<SQLLEN>(to == BaseTextUcs2 && lengthInCharacters ? length / 2 : length);
  }
  return NxSuccess;
}

NxStatus BaseConnection::applyCodePage(InternalType sourceType, const void* source,
                                       SQLLEN sourceLength, InternalType targetType, void** target,
                                       SQLLEN* targetLength, SQLLEN sourceOffset,
                                       const nxUnicodeInfo& modes, bool towardsServer,
                                       bool lengthInCharacters) {
  return BaseApplyCodePage(sourceType, source, sourceLength, targetType, target, targetLength,
                           sourceOffset, modes, towardsServer, lengthInCharacters);
}

// The parser and builder of connection strings.
//
// NxValueParser reads an attribute list of the form key=value;key=value... (an ODBC connection
// string, or the driver-specific attribute text of a data source), keeps the attributes in the
// order found with keys compared without regard to case, answers lookups by key (or by a long
// and a short key), remembers which attributes were looked up so that the rest can be reported
// as unused, lets attributes be added, replaced and removed, and writes the list back as text.
//
// Values: a value is the text up to the next separator outside quoted stretches (the scanner's
// quote characters), with white space around it cut; a value in ODBC braces, "{...}", is the text
// between the braces with "}}" standing for one "}" (read byte by byte, so a "}" byte after a
// lead byte counts too), and may hold separators, quotes and equals signs. buildString writes
// every value that could not be read back as it stands (one holding the separator, a brace, a
// quote character or an equals sign, one with white space at either end, or one that ends in a
// lead byte) in braces, so that the text it builds always parses back into the same attributes
// and no value can add attributes of its own.
//
// Keys, unbraced values and braced values without a "}}" read from the text are views into the
// text given to the constructor: that text must outlive the parser. Other braced values and
// whatever addAttribute stores are copies owned by the parser; their memory is wiped before it is
// freed, since they may hold passwords.
//
// Failures post their message (2704/2705, with 2706 or 2707 appended) and return NxFailure;
// memory exhaustion returns NxFailure without a message (the caller posts the memory error). No
// locking; the owner guards the parser.
#pragma once

#include <cstdint>
#include <cstring>

#include "parse/nxparserkey.h"
#include "parse/nxscanner.h"
#include "text/nxstring.h"

class DRVUTIL_API NxValueParser : public NxObject {
 public:
  // Bit of the flags: a key may be given more than once (its first value stays).
  static constexpr std::uint32_t RepeatsAllowed = 0x1;

  // Sets up the scanner over `text` (null: an empty text) with its default quote characters,
  // an empty attribute list and no used flags. `contextText` (or null), NUL-terminated, is named
  // in syntax-error messages and must outlive the parser too.
  NxValueParser(const NxSubString* text, char separator, const char* contextText,
                bool repeatsAllowed);
  NxValueParser(const NxValueParser&) = delete;
  NxValueParser& operator=(const NxValueParser&) = delete;
  // Deletes the keys and values (wiping the copies), the pending key and the used flags.
  ~NxValueParser() override;

  // The scanner's three quote characters; 0 turns one off.
  void setQuotingChars(std::uint16_t q1, std::uint16_t q2, std::uint16_t q3) {
    m_scanner.setQuoteChars(q1, q2, q3);
  }
  // Adds the characters to those that may start and continue a key. NxFailure when memory runs
  // out (here, or for a few characters when the general reader needs them). resetValidChars
  // empties both sets.
  NxStatus setValidChars(const char* characters);
  void resetValidChars();

  // Parses the whole text, then gives every attribute found a clear used flag. A syntax error
  // posts 2704 (or 2705 with the context text) with its byte position, followed by 2706 for a
  // key given twice where that is not allowed.
  NxStatus initialize();

  // The value of the attribute with the key, null when absent; marks the attribute used.
  NxSubString* getAttributeValue(const NxSubString& key);
  NxSubString* getAttributeValue(const char* key);
  NxSubString* getAttributeValue(const NxParserKey& key);
  // The value of the long name, else of the short name (null when neither is present); every
  // name found is marked used. Both present is a syntax error followed by 2707 with the two
  // names; NxFailure.
  NxStatus getAttributeValue(const char* longName, const char* shortName, NxSubString** value);
  // The same for keys whose length and filter bits are known (a null text: no such name).
  NxStatus getAttributeValue(const NxParserKey& longName, const NxParserKey& shortName,
                             NxSubString** value);
  // False when the key cannot be in the list, which the key filter tells without a look-up;
  // true when a look-up is needed to know.
  bool mayHold(const NxParserKey& key) const {
    return key.bits == 0 || (m_keyFilter & key.bits) == key.bits;
  }
  // 1 when the key is present, else 0; marks nothing.
  int isAttributeValue(const NxSubString& key) const;
  int isAttributeValue(const char* key) const;

  // Attributes that have a used flag and were not looked up: their number, and, one after the
  // other from the unused cursor, their keys (null at the end). Attributes added after the last
  // initialize or resetUnused have no flag until the next resetUnused and are not reported.
  std::uint32_t getUnusedCount() const;
  NxSubString* getUnusedAttribute();
  // Gives every current attribute a clear used flag and sets the unused cursor to the first.
  // NxFailure when memory runs out (the old flags then stay).
  NxStatus resetUnused();

  // The key of the attribute at `index`, null beyond the last.
  NxSubString* getAttributeKey(std::uint32_t index) const;

  // Replaces the value of the attribute `name` (or, when that is absent and `alternate` is given,
  // of the attribute `alternate`), keeping the key's first spelling; otherwise adds the attribute
  // `name`. The value is stored as given; one equal to the value held leaves that in place.
  // NxFailure when memory runs out (nothing changes).
  NxStatus addAttribute(const char* name, const char* value, const char* alternate) {
    return addAttribute(name, value,
                        value != nullptr ? static_cast<std::uint32_t>(std::strlen(value)) : 0,
                        alternate);
  }
  NxStatus addAttribute(const char* name, const char* value, std::uint32_t valueLength,
                        const char* alternate) {
    return addAttribute(NxParserKey(name), value, valueLength, NxParserKey(alternate));
  }
  // The same for keys whose length and filter bits are known (a null alternate text: none).
  NxStatus addAttribute(const NxParserKey& name, const char* value, std::uint32_t valueLength,
                        const NxParserKey& alternate);
  // Deletes the attribute when present; later attributes, and their used flags, move up by one.
  void removeAttribute(const char* name);

  // Writes key=value for every attribute in order, separated by the separator, into `out`
  // (emptied first, its buffer reused); values that need it in braces. NxFailure when the string
  // cannot grow.
  NxStatus buildString(NxString* out) const;

 private:
  NxStatus parseAttribute();
  // The reader of the common text (7-bit bytes outside braces, no quote characters, a
  // separator that is a character of its own, repeated keys allowed) in one pass over the bytes,
  // without the general scanner. 0 when the text is not of that kind or not well formed: the
  // general reader then reads it from the start, with its messages. Otherwise the attributes
  // are stored as the general reader stores them, *status telling whether memory ran out.
  int readPlainText(NxStatus* status);
  bool isPlainKeyChar(unsigned char c) const;
  // Hands the characters setValidChars kept back to the scanner's sets, which only the general
  // reader reads.
  NxStatus applyValidChars();
  // The value in braces from the "{" at `open`; a view comes from the pool when `pooled` (the
  // plain reader's), else it is a new object.
  NxStatus readBracedValue(std::uint32_t open, bool pooled, NxSubString** value);
  NxStatus syntaxError(std::uint32_t position);
  bool isSeparator(const NxToken& token) const;
  // The 7-bit characters of the syntax (the separator, braces, equals sign, quotes): 1 for
  // each, for needsBraces.
  struct SyntaxChars {
    std::uint8_t of[0x80];
  };
  SyntaxChars syntaxChars() const;
  bool needsBraces(const NxSubString& value, const SyntaxChars& syntax) const;
  std::uint32_t indexOf(const NxSubString& key) const;
  // The index of `key` and, when `other` is given, into *otherIndex that of `other`: the count
  // for a key that is absent. A connect looks up every setting it knows in a list of a few
  // attributes.
  std::uint32_t indexOf(const NxSubString& key, const NxSubString* other,
                        std::uint32_t* otherIndex) const;
  // A key to look up: its bytes and its filter bits, worked out once.
  struct Probe {
    const char* text;
    std::uint32_t length;
    std::uint64_t bits;
  };
  // A NUL-terminated key, null counting as the empty key.
  static Probe probeOf(const char* key);
  static Probe probeOf(const NxParserKey& key) { return Probe{key.text, key.length, key.bits}; }
  std::uint32_t find(const Probe& key, const Probe* other, std::uint32_t* otherIndex) const;
  // The key filter: two bits per key of the list (from its length and first and last bytes), all
  // bits once a key that cannot be placed joined. A look-up one of whose bits is clear needs no
  // list. Removing an attribute leaves its bits: the filter may only say too much.
  void noteKey(std::uint64_t bits);
  void markUsed(std::uint32_t index);
  bool isUsed(std::uint32_t index) const;
  static void deleteValue(NxObject* value);
  static NxSubString* copyValue(const char* value, std::uint32_t length);
  // A view of the text for a key or value read from it: one of the pool while it lasts, else a
  // new object (null when memory runs out).
  NxSubString* newView(const char* text, std::uint32_t length);
  // Deletes a key or value (wiping a copy) unless it belongs to the pool.
  void release(NxObject* object);
  // Appends an attribute whose key (of filter bits `bits`) and value become the parser's;
  // NxFailure when memory runs out (they then stay the caller's).
  NxStatus append(NxSubString* key, NxSubString* value, std::uint64_t bits);

  char m_separator;
  const char* m_contextText;
  NxScanner m_scanner;
  // The attributes in list order; the list starts in m_firstAttributes and moves to memory of
  // its own when it outgrows it. Every key is 8-bit text (the parser makes them all).
  struct Attribute {
    NxSubString* key;
    NxSubString* value;  // a view (NxSubString) or a copy (NxString)
    // The key's filter bits (0: the filter cannot place it): a look-up whose bits differ
    // cannot match this key, and skips it without comparing bytes.
    std::uint64_t bits;
  };
  static constexpr std::uint32_t FirstAttributes = 8;
  Attribute m_firstAttributes[FirstAttributes] = {};
  Attribute* m_list = m_firstAttributes;
  std::uint32_t m_count = 0;
  std::uint32_t m_capacity = FirstAttributes;
  // Views for the keys and values the plain reader finds, so that reading a common text takes
  // no memory of its own; they are never freed on their own.
  static constexpr std::uint32_t PoolSize = 16;
  NxSubString m_pool[PoolSize];
  std::uint32_t m_poolUsed = 0;
  NxToken m_token;
  NxSubString* m_pendingKey = nullptr;
  // One bit per attribute in list order, for the first m_usedBits attributes; in
  // m_firstUsedFlags while they fit.
  std::uint8_t m_firstUsedFlags[8] = {};
  std::uint8_t* m_usedFlags = nullptr;
  std::uint32_t m_usedBits = 0;
  std::uint32_t m_unusedCursor = 0;
  std::uint32_t m_flags = 0;
  std::uint64_t m_keyFilter = 0;
  // A key the filter cannot place (filter bits 0) was noted: look-ups compare every key.
  bool m_unplacedKey = false;
  // The 7-bit characters setValidChars added to the key characters, one bit each.
  std::uint64_t m_extraKeyChars[2] = {0, 0};
  // Characters setValidChars added that the scanner's sets do not have yet (a NUL-terminated
  // text of m_pendingCharsLength bytes).
  char m_pendingChars[16] = {};
  std::uint32_t m_pendingCharsLength = 0;
};

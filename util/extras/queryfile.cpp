// NxQueryFile: opening, the header, the lazy section index and reading bodies.
#include "extras/queryfile.h"

#include <cstring>

#include "platform/boserror.h"
#include "platform/bospath.h"
#include "platform/bosres.h"
#include "text/but.h"
#include "codepage/codepage.h"
#include "errors/err.h"
#include "parse/nxscanner.h"
#include "extras/queryfile_text.h"

// ---- SectionInfo ----

SectionInfo::~SectionInfo() = default;

// The old text is dropped first, so a second call replaces the name instead of extending it. The
// kind is set only once the name is copied; after a failure the entry keeps its former kind.
NxStatus SectionInfo::initializeName(const char* name, std::uint32_t length, std::uint16_t kind) {
  m_name.m_length = 0;
  if (m_name.concat(name, length) != NxSuccess) return NxFailure;
  m_kind = kind;
  return NxSuccess;
}

std::int16_t SectionInfo::compare(const NxObject* other) const {
  const auto* o = static_cast<const SectionInfo*>(other);
  // Either side may be the key, so the roles are sorted out first. The nonzero results order by
  // name, while the index orders by kind and offset, so a key fits a sequential search only.
  if (m_kind == SearchKey || o->m_kind == SearchKey) {
    const SectionInfo* entry = m_kind == SearchKey ? o : this;
    const SectionInfo* key = m_kind == SearchKey ? this : o;
    const NxSubString& a = entry->m_name;
    const NxSubString& b = key->m_name;
    if (a.length() == b.length() && std::memcmp(a.text(), b.text(), a.length()) == 0) return 0;
    // The entry's kind decides about case, not the key's: "parameters" finds the entry
    // "PARAMETERS", but "notes" does not find an entry "NOTES".
    if (entry->m_kind == Predefined && strEqualCi(a.text(), a.length(), b.text(), b.length()))
      return 0;
    return strCompare(a.text(), a.length(), b.text(), b.length()) < 0 ? -1 : 1;
  }
  // The numeric values of the kinds are the sort order: Predefined (1) comes before Other (2).
  if (m_kind != o->m_kind) return m_kind < o->m_kind ? -1 : 1;
  // Sections that are not in the file come last.
  const std::uint64_t mine = m_fileOffset != 0 ? m_fileOffset : UINT64_MAX;
  const std::uint64_t theirs = o->m_fileOffset != 0 ? o->m_fileOffset : UINT64_MAX;
  return mine < theirs ? -1 : (mine > theirs ? 1 : 0);
}

// ---- Text helpers shared by the reading and the writing side ----

namespace qrytext {

// SectionType values are used as indexes into this array, so both must keep the same order.
const char* const kSectionNames[4] = {"PAGE_LAYOUT", "PARAMETERS", "DEFINITION", "USER COMMANDS"};

NxStatus memoryFailure() {
  NxErrorKeeper::addMemoryError();
  return NxFailure;
}

NxStatus assign(NxString* out, const char* bytes, std::uint32_t n) {
  out->m_length = 0;
  if (out->concat(bytes, n) != NxSuccess) return memoryFailure();
  return NxSuccess;
}

// A name that is not in the set yields an index of 4 or more, which makes it Other.
std::uint16_t kindOf(const char* name, std::uint32_t length) {
  NxSubString view(name, length);
  return view.indexInSetCi(kSectionNames, 4) < 4 ? SectionInfo::Predefined : SectionInfo::Other;
}

// The "[" must stand in the first column, while white space behind the "]" is ignored: "[NOTES]  "
// is trimmed to 7 characters and gives the 5 from line + 1. "[]" passes with an empty name. The
// name is a view into the line and is valid only as long as the line is.
bool headerName(const char* line, std::uint32_t length, NxSubString* name) {
  const std::uint32_t trimmed = strRightTrim(line, length);
  if (trimmed < 2 || line[0] != '[' || line[trimmed - 1] != ']') return false;
  if (name != nullptr) name->setView(line + 1, trimmed - 2);
  return true;
}

// The whole first token is compared, so a line starting with "user" does not count as "use".
bool firstWordIs(const char* line, std::uint32_t length, const char* word) {
  NxScanner scanner(line, length);
  NxToken token;
  scanner.getToken(token);
  return token.type() == TOKEN_IDENTIFIER &&
         strEqualCi(token.text(), token.length(), word,
                    static_cast<std::uint32_t>(std::strlen(word)));
}

// On success dbType is a view into the line, so the caller has to copy it before reading on. On
// failure the header may be partly filled and must not be used.
bool parseHeader(const char* line, std::uint32_t length, Header* header) {
  *header = Header{};
  NxScanner scanner(line, length);
  // The product word is one token, "+" or "&" in its middle.
  if (scanner.m_identifierStart.concat("+&") != NxSuccess ||
      scanner.m_identifierChars.concat("+&") != NxSuccess) {
    return false;
  }
  NxToken token;
  scanner.getToken(token);
  if (token.type() != TOKEN_IDENTIFIER || (!strEqualCi(token.text(), token.length(), "N+X", 3) &&
                                           !strEqualCi(token.text(), token.length(), "N&X", 3))) {
    return false;
  }
  // The extra characters served the product word only. Decimal mode goes off so that "7.0" arrives
  // as a number, a "." and a number, as the loop below expects.
  scanner.m_identifierStart.m_length = 0;
  scanner.m_identifierChars.m_length = 0;
  scanner.setDecimalMode(false);

  std::uint32_t* const versions[3] = {&header->major, &header->minor, &header->third};
  scanner.getToken(token);
  // With "7.0 for", 7 goes to major, the "." leads on to 0 for minor, and "for" ends the loop with
  // third untouched. Without a version the loop does not run at all.
  for (std::uint32_t i = 0; i < 3 && token.type() == TOKEN_NUMBER; ++i) {
    if (!readNumber(token, versions[i])) return false;
    scanner.getToken(token);
    if (i == 2) {
      if (token.length() == 1) scanner.getToken(token);  // one letter behind a third number
      break;
    }
    if (token.type() != '.') break;
    scanner.getToken(token);
    // A "." promises another number; "7. for" is refused.
    if (token.type() != TOKEN_NUMBER) return false;
  }
  if (token.type() != TOKEN_IDENTIFIER || !strEqualCi(token.text(), token.length(), "for", 3))
    return false;

  // The type is everything up to the "(" and may be several words. The "(" itself stays unread, so
  // the next token is either that or the end of the line, which means a header without a mode.
  const std::uint32_t typeKind = scanner.getDelimitedToken(token, '(');
  if (typeKind == TOKEN_DELIMITED) header->dbType.setView(token.text(), token.length());
  if (scanner.getToken(token) == TOKEN_END) return true;
  if (token.type() != '(' || scanner.getToken(token) != TOKEN_NUMBER ||
      !readNumber(token, &header->mode)) {
    return false;
  }
  header->hasMode = true;
  // Nothing may follow the closing parenthesis.
  if (scanner.getToken(token) != ')' || scanner.getToken(token) != TOKEN_END) return false;
  // Only the modes that keep line ends can be undone line by line.
  return header->mode == SCRAMBLE_NONE || header->mode == SCRAMBLE_TEXT;
}

// The key is set up over the caller's own characters, hence the cast. Keys are only compared, and
// the name has to outlive its key.
void makeKey(SectionInfo* key, const char* name) {
  const auto n = static_cast<std::uint32_t>(std::strlen(name));
  key->m_kind = SectionInfo::SearchKey;
  key->m_name.initializeWithBuffer(const_cast<char*>(name), n + 1, n);
}

bool readNumber(const NxSubString& digits, std::uint32_t* out) {
  std::uint64_t value = 0;
  if (digits.length() == 0) return false;
  for (std::uint32_t i = 0; i < digits.length(); ++i) {
    const char c = digits.text()[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so the 64-bit value never exceeds ten times UINT32_MAX plus 9 and
    // cannot wrap. 4294967295 passes and 4294967296 is refused; out is written only on success.
    if (value > UINT32_MAX) return false;
  }
  *out = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace qrytext

using namespace qrytext;

// ---- NxQueryFile: life cycle ----

NxQueryFile::NxQueryFile() : m_store(kStoreCache, 1) {
  m_index.setFlags(NxArray::OwnsObjects);
  // Callers set an entry's file offset after adding it, so its place in the order is not known yet
  // at the time of the add.
  m_index.setSortFlags(NxSortedArray::SortDeferred);
}

NxQueryFile::~NxQueryFile() { (void)closeFile(); }

// The reader's status is only returned at the end: everything is reset even when closing the
// reader fails. It also runs on an object that has no file open.
NxStatus NxQueryFile::closeFile() {
  NxStatus status = m_reader.closeFile();
  ramFree(m_fileName);
  m_fileName = nullptr;
  ramFree(m_writeFileName);
  m_writeFileName = nullptr;
  m_dbType.unInitialize();
  m_sqlStmt.unInitialize();
  m_dbName.unInitialize();
  m_markerLine.unInitialize();
  m_line.setView("", 0);
  // This destroys the entries, so m_openSection, which points to one of them, has to be cleared
  // along with it.
  m_index.deleteContents();
  m_store.tmpTruncate(0);
  m_major = 1;
  m_minor = 0;
  m_third = 0;
  m_hasSqlStmt = 0;
  m_stmtOffset = 0;
  m_firstSectionOffset = 0;
  m_openSection = nullptr;
  m_scanOffset = 0;
  // Without a file there is nothing to scan; readHeader clears this once it finds text behind the
  // header lines.
  m_scanComplete = 1;
  m_modified = 0;
  m_writeScrambled = 0;
  m_scrambled = 0;
  m_firstWord = 0;
  m_pieceStartsLine = true;
  return status;
}

namespace qrytext {

NxStatus absolutePath(const char* name, char** out) {
  char path[BOS_MAX_PATH];
  const std::size_t n = name != nullptr ? std::strlen(name) : 0;
  // The comparison includes equality because the terminator needs a place too. Null and empty
  // names end with the same message.
  if (n == 0 || n >= sizeof path) {
    errPostMessage(BOS_MSG_NAME_TOO_LONG) << (name != nullptr ? name : "");
    return NxFailure;
  }
  std::memcpy(path, name, n + 1);
  if (bosfpath(path, sizeof path, 0) != NxSuccess) return NxFailure;
  char* copy = ramAllocStr(path);
  if (copy == nullptr) return memoryFailure();
  // The old path is released only when the new one is ready, so a failure leaves out as it was. It
  // must hold null or a block that ramFree accepts.
  ramFree(*out);
  *out = copy;
  return NxSuccess;
}

}  // namespace qrytext

NxStatus NxQueryFile::openFile(const char* name) {
  (void)closeFile();
  // Each step needs the one before it, and the first failure skips the rest. closeFile then undoes
  // what was already set, such as a version taken from the header.
  if (absolutePath(name, &m_fileName) != NxSuccess ||
      m_reader.openFile(m_fileName, kLineBuffer) != NxSuccess || readHeader() != NxSuccess) {
    (void)closeFile();
    return NxFailure;
  }
  return NxSuccess;
}

// ---- Reading lines ----

void NxQueryFile::repositionTo(std::uint64_t offset) {
  // The offset must be the start of a line, since the next piece is marked as starting one.
  m_reader.m_reposition = static_cast<std::int64_t>(offset);
  m_pieceStartsLine = true;
}

// A line longer than the reader's buffer comes in several pieces, and m_pieceStartsLine carries
// the end of one over to the start of the next. A line in three pieces has startsLine true, false,
// false and endsLine false, false, true. False means the end of the file or a failure; only the
// status tells which.
bool NxQueryFile::nextPiece(Piece& piece, NxStatus* status) {
  piece.startsLine = m_pieceStartsLine;
  *status = m_reader.getNextLine(piece.text);
  if (*status != NxSuccess || m_reader.endOfFile()) {
    piece.text.setView("", 0);
    return false;
  }
  piece.endsLine = m_reader.lineComplete();
  m_pieceStartsLine = piece.endsLine;
  m_line = piece.text;
  return true;
}

bool NxQueryFile::nextNonBlankLine(Piece& piece, NxStatus* status) {
  while (nextPiece(piece, status)) {
    if (!piece.startsLine) continue;
    if (strRightTrim(piece.text.text(), piece.text.length()) != 0) return true;
    // A blank start of a line that goes on in further pieces: the rest of the line is skipped.
  }
  return false;
}

NxStatus NxQueryFile::readHeader() {
  Piece piece;
  NxStatus status = NxSuccess;
  Header header;
  // The header has to be one complete line in a single piece. An empty file also ends here, with
  // status NxSuccess, and gets the bad header message.
  if (!nextPiece(piece, &status) || !piece.endsLine ||
      !parseHeader(piece.text.text(), piece.text.length(), &header)) {
    if (status != NxSuccess) return NxFailure;
    errPostMessage(QRY_MSG_BAD_HEADER) << m_fileName;
    return NxFailure;
  }
  m_major = header.major;
  m_minor = header.minor;
  m_third = header.third;
  if (assign(&m_dbType, header.dbType.text(), header.dbType.length()) != NxSuccess)
    return NxFailure;
  m_scrambled = header.hasMode ? 1 : 0;
  // A header with "(0)" counts as having a mode but does not turn scrambled writing on.
  m_writeScrambled = header.mode == SCRAMBLE_TEXT ? 1 : 0;
  // Must be set before the next line is read: the header line is plain, and the mode applies to
  // what follows it.
  m_reader.m_descramble = static_cast<std::uint16_t>(header.mode);

  // The optional lines are taken in a fixed order, marker before use. After each step piece holds
  // the first line not yet used, so a marker behind the use line would be read as part of the
  // statement.
  bool more = nextNonBlankLine(piece, &status);
  if (more && firstWordIs(piece.text.text(), piece.text.length(), "CTNXF")) {
    m_firstWord = 1;
    const std::uint32_t n = strRightTrim(piece.text.text(), piece.text.length());
    if (assign(&m_markerLine, piece.text.text(), n) != NxSuccess) return NxFailure;
    more = nextNonBlankLine(piece, &status);
  }
  if (more && firstWordIs(piece.text.text(), piece.text.length(), "use")) {
    NxScanner scanner(piece.text);
    NxToken token;
    scanner.getToken(token);
    if (scanner.getToken(token) != TOKEN_END &&
        assign(&m_dbName, token.text(), token.length()) != NxSuccess) {
      return NxFailure;
    }
    more = nextNonBlankLine(piece, &status);
  }
  if (status != NxSuccess) return NxFailure;
  // m_stmtOffset stays 0 here, which readStatement takes as no statement.
  if (!more) {
    m_scanComplete = 1;
    return NxSuccess;
  }
  // This line may already be a section header. Then readStatement stops at once with an empty
  // text, and scan, starting from the same offset, still finds the section.
  m_stmtOffset = static_cast<std::uint64_t>(m_reader.lineOffset());
  m_scanOffset = m_stmtOffset;
  m_scanComplete = 0;
  if (m_major != 2) return NxSuccess;

  // Version 2: the text behind the statement is the definition.
  NxString statement;
  // The text is thrown away; the call serves to move the reader behind the statement.
  if (readStatement(&statement) != NxSuccess) return NxFailure;
  more = nextNonBlankLine(piece, &status);
  if (status != NxSuccess) return NxFailure;
  // When a header or the end of the file follows the statement, there is no unnamed definition,
  // and scan starts from the statement as for other versions.
  if (!more || (piece.endsLine && headerName(piece.text.text(), piece.text.length(), nullptr)))
    return NxSuccess;
  const auto offset = static_cast<std::uint64_t>(m_reader.lineOffset());
  SectionInfo* definition = nullptr;
  if (addSection(kSectionNames[SECTION_DEFINITION], 10, &definition) != NxSuccess) return NxFailure;
  definition->m_fileOffset = offset;
  // The length is not known yet. Leaving the entry open lets scan fill it in at the next header or
  // at the end of the file.
  m_openSection = definition;
  m_scanOffset = offset;
  return NxSuccess;
}

NxStatus NxQueryFile::readStatement(NxString* out) {
  if (assign(out, "", 0) != NxSuccess) return NxFailure;
  // Offset 0 belongs to the header line, so it is free to mean none.
  if (m_stmtOffset == 0) return NxSuccess;
  repositionTo(m_stmtOffset);
  Piece piece;
  NxStatus status = NxSuccess;
  // Kept across pieces, so a ";" still ends the statement when the blanks behind it spill over
  // into the next piece of the same line.
  char lastNonBlank = '\0';  // of the line being read
  while (nextPiece(piece, &status)) {
    const char* text = piece.text.text();
    const std::uint32_t length = piece.text.length();
    if (piece.startsLine) {
      // A header also ends a statement that has no ";". The line is handed back so that the next
      // read gets it again.
      if (piece.endsLine && headerName(text, length, nullptr)) {
        m_reader.ungetLine();
        m_pieceStartsLine = true;
        break;
      }
      lastNonBlank = '\0';
    }
    if (out->concat(text, length) != NxSuccess) return memoryFailure();
    const std::uint32_t kept = strRightTrim(text, length);
    if (kept != 0) lastNonBlank = text[kept - 1];
    // Only a ";" that is the last non-blank character of its line ends the statement; "a; b" goes
    // on. Quotes are not looked at.
    if (piece.endsLine && lastNonBlank == ';') break;
  }
  return status;
}

NxStatus NxQueryFile::readBody(const SectionInfo* section, NxString* out) {
  if (assign(out, "", 0) != NxSuccess) return NxFailure;
  if (section == nullptr || section->m_removed != 0) return NxSuccess;
  // The store comes before the file: a replaced section may still have its file offset, but that
  // text is out of date.
  if (section->m_storeOffset != 0) {
    const auto n = static_cast<std::uint32_t>(section->m_length);
    if (n == 0) return NxSuccess;
    return m_store.read(section->m_storeOffset, out, n) == NxSuccess ? NxSuccess : NxFailure;
  }
  if (section->m_fileOffset == 0 || !m_reader.isOpen()) return NxSuccess;
  repositionTo(section->m_fileOffset);
  Piece piece;
  NxStatus status = NxSuccess;
  while (nextPiece(piece, &status)) {
    const char* text = piece.text.text();
    const std::uint32_t length = piece.text.length();
    // Only a line that fits in one piece can be a header. scan applies the same test, and the two
    // must agree on where a body ends.
    if (piece.startsLine && piece.endsLine) {
      if (headerName(text, length, nullptr)) {
        m_reader.ungetLine();
        m_pieceStartsLine = true;
        break;
      }
      // A length of 2 is the line end alone. A line holding blanks counts as part of the body, and
      // so do empty lines once something has been collected.
      if (out->m_length == 0 && length == 2) continue;  // empty lines before the body
    }
    // Added up in 64 bits, because the 32-bit sum could wrap and pass the check.
    if (static_cast<std::uint64_t>(out->m_length) + length >= UINT32_MAX) return memoryFailure();
    if (out->concat(text, length) != NxSuccess) return memoryFailure();
  }
  if (status != NxSuccess) return NxFailure;
  // An empty body stays empty; it gets no line ends.
  if (out->m_length != 0 && out->forceEol(2) != NxSuccess) return memoryFailure();
  return NxSuccess;
}

// ---- The section index ----

SectionInfo* NxQueryFile::lookUp(const char* name) const {
  SectionInfo key;
  makeKey(&key, name);
  std::uint32_t index = 0;
  // The index is not ordered by name, hence the sequential search. Removed entries are found as
  // well, so callers have to check m_removed.
  return m_index.seqFindIndexOf(&key, &index) ? static_cast<SectionInfo*>(m_index.at(index))
                                              : nullptr;
}

NxStatus NxQueryFile::addSection(const char* name, std::uint32_t length, SectionInfo** added) {
  auto* section = new SectionInfo;
  if (section == nullptr) return memoryFailure();
  // Once added, the entry belongs to the index; until then it is deleted here on failure.
  if (section->initializeName(name, length, kindOf(name, length)) != NxSuccess ||
      m_index.add(section) != NxSuccess) {
    delete section;
    return memoryFailure();
  }
  *added = section;
  return NxSuccess;
}

// The length is the raw distance from the body's start to the next header, empty lines included,
// so it can differ from the length of what readBody returns.
void NxQueryFile::closeOpenSection(std::uint64_t end) {
  // A body the application replaced keeps the store's length.
  if (m_openSection != nullptr && m_openSection->m_storeOffset == 0)
    m_openSection->m_length = end - m_openSection->m_fileOffset;
  m_openSection = nullptr;
}

// The scan can be resumed: it stops behind the header it was asked for, leaves that section open
// and goes on from there the next time. Each header is therefore indexed once.
NxStatus NxQueryFile::scan(const char* name) {
  if (m_scanComplete != 0 || !m_reader.isOpen()) {
    m_scanComplete = 1;
    return NxSuccess;
  }
  SectionInfo key;
  if (name != nullptr) makeKey(&key, name);
  // Reading a statement or a body in between moves the reader, so its position cannot be relied
  // on.
  repositionTo(m_scanOffset);
  Piece piece;
  NxStatus status = NxSuccess;
  while (nextPiece(piece, &status)) {
    const auto lineOffset = static_cast<std::uint64_t>(m_reader.lineOffset());
    // The first byte behind this piece. For "[NOTES]" with its CR LF at offset 100 this is 109:
    // the section before ends at 100 and the new body starts at 109.
    const std::uint64_t behind = lineOffset + piece.text.length();
    NxSubString found;
    if (!piece.startsLine || !piece.endsLine ||
        !headerName(piece.text.text(), piece.text.length(), &found)) {
      m_scanOffset = behind;
      continue;
    }
    closeOpenSection(lineOffset);
    if (m_firstSectionOffset == 0) m_firstSectionOffset = lineOffset;
    SectionInfo* section = nullptr;
    if (addSection(found.text(), found.length(), &section) != NxSuccess) return NxFailure;
    section->m_fileOffset = behind;
    m_openSection = section;
    m_scanOffset = behind;
    // Compared by the same rules as in lookUp, so the section that stops the scan is one that
    // lookUp will match.
    if (name != nullptr && section->compare(&key) == 0) return NxSuccess;
  }
  if (status != NxSuccess) return NxFailure;
  // After the last piece m_scanOffset is the end of the file, which is where the last body ends.
  closeOpenSection(m_scanOffset);
  m_scanComplete = 1;
  return NxSuccess;
}

NxStatus NxQueryFile::findSection(const char* name, SectionInfo** found) {
  *found = lookUp(name);
  if (*found != nullptr) return NxSuccess;
  // A name that does not exist costs one scan to the end of the file; after that scan returns at
  // once.
  if (scan(name) != NxSuccess) return NxFailure;
  *found = lookUp(name);
  return NxSuccess;
}

// ---- Reading ----

namespace {

// The name of a predefined section, or null after 2661.
const char* predefinedName(SectionType type) {
  // The type may be a number cast from outside the enum, which would index past the array.
  if (type <= SECTION_USER_COMMANDS) return kSectionNames[type];
  errPostMessage(QRY_MSG_BAD_SECTION_TYPE) << std::uint32_t{type};
  return nullptr;
}

}  // namespace

NxStatus NxQueryFile::getSqlStmt(NxString* out) {
  // A statement that was set is returned unchanged; the clean-up below is for the file's text
  // only.
  if (m_hasSqlStmt != 0) return assign(out, m_sqlStmt.m_text, m_sqlStmt.m_length);
  if (readStatement(out) != NxSuccess) return NxFailure;
  if (out->m_length == 0) return NxSuccess;
  out->removeLineBreaks('\'', '"', '\0');
  out->m_length = strRightTrim(out->m_text, out->m_length);
  // Only one ";" goes, the one that writing adds: "END;" is stored as "END;;" and comes back as
  // "END;".
  if (out->m_length != 0 && out->m_text[out->m_length - 1] == ';') --out->m_length;
  // The length was cut directly, so the terminator has to be put at the new end.
  out->m_text[out->m_length] = '\0';
  return NxSuccess;
}

NxStatus NxQueryFile::getSectionChunk(const char* name, NxString* out) {
  SectionInfo* section = nullptr;
  // Emptied before the search, so a failed search does not leave old text behind.
  out->m_length = 0;
  if (findSection(name, &section) != NxSuccess) return NxFailure;
  return readBody(section, out);
}

NxStatus NxQueryFile::getSectionChunk(SectionType type, NxString* out) {
  const char* name = predefinedName(type);
  return name != nullptr ? getSectionChunk(name, out) : NxFailure;
}

NxStatus NxQueryFile::getHugeSectionChunk(const char* name, unsigned char** buffer,
                                          unsigned long* length) {
  *buffer = nullptr;
  *length = 0;
  NxString body;
  if (getSectionChunk(name, &body) != NxSuccess) return NxFailure;
  if (body.m_length == 0) return NxSuccess;
  // In a buffer every body ends with an empty line, also one the application gave without.
  if (body.forceEol(2) != NxSuccess) return memoryFailure();
  // The copy has no terminator; the length is the only mark of its end.
  auto* copy = static_cast<unsigned char*>(ramAlloc(body.m_length));
  if (copy == nullptr) return memoryFailure();
  std::memcpy(copy, body.m_text, body.m_length);
  *buffer = copy;
  *length = body.m_length;
  return NxSuccess;
}

NxStatus NxQueryFile::getHugeSectionChunk(SectionType type, unsigned char** buffer,
                                          unsigned long* length) {
  *buffer = nullptr;
  *length = 0;
  // The results are cleared in this overload too, because a bad type returns before the other one
  // runs.
  const char* name = predefinedName(type);
  return name != nullptr ? getHugeSectionChunk(name, buffer, length) : NxFailure;
}

NxStatus NxQueryFile::doesSectionExist(const char* name, unsigned int* exists) {
  *exists = 0;
  SectionInfo* section = nullptr;
  if (findSection(name, &section) != NxSuccess) return NxFailure;
  *exists = section != nullptr && section->m_removed == 0 ? 1 : 0;
  return NxSuccess;
}

NxStatus NxQueryFile::doesSectionExist(SectionType type, unsigned int* exists) {
  *exists = 0;
  const char* name = predefinedName(type);
  return name != nullptr ? doesSectionExist(name, exists) : NxFailure;
}

NxStatus NxQueryFile::removeSection(const char* name) {
  SectionInfo* section = nullptr;
  if (findSection(name, &section) != NxSuccess) return NxFailure;
  // Removing a missing or already removed section does not mark the document changed. The entry
  // stays in the index: m_openSection may still point to it, and closeOpenSection writes through
  // that pointer.
  if (section != nullptr && section->m_removed == 0) {
    section->m_removed = 1;
    m_modified = 1;
  }
  return NxSuccess;
}

NxStatus NxQueryFile::removeSection(SectionType type) {
  const char* name = predefinedName(type);
  return name != nullptr ? removeSection(name) : NxFailure;
}

NxStatus NxQueryFile::getLines(const char* name, NxArray* lines) {
  NxString body;
  // A missing or removed section gives an empty body, so it succeeds without adding lines.
  if (getSectionChunk(name, &body) != NxSuccess) return NxFailure;
  return body.getLines(lines) == NxSuccess ? NxSuccess : memoryFailure();
}

NxStatus NxQueryFile::getLines(SectionType type, NxArray* lines) {
  const char* name = predefinedName(type);
  return name != nullptr ? getLines(name, lines) : NxFailure;
}

NxStatus NxQueryFile::getFirstSectionOffset(unsigned long* offset) {
  *offset = 0;
  // Scans to the end of the file only while no header is known. The unnamed definition of a
  // version 2 file does not count, since only scan sets this offset.
  if (m_firstSectionOffset == 0 && scan(nullptr) != NxSuccess) return NxFailure;
  *offset = m_firstSectionOffset;
  return NxSuccess;
}

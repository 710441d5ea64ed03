// NxQueryFile: what the application sets: names, type, statement, section bodies, parameters and
// the description; and the parameter lines.
#include <cstring>

#include "text/but.h"
#include "errors/err.h"
#include "parse/nxscanner.h"
#include "extras/queryfile.h"
#include "extras/queryfile_text.h"
#include "tempstore/tmp.h"

using namespace qrytext;

namespace {

// Takes in what the application sets for a query file and refuses values that would not read back
// from the written text. The database name and type are first put into a line like the one the
// file will hold, and that line is parsed again. Parameters and the description are turned into
// body text and go through setHugeSectionChunk, which puts bodies into m_store and points the
// section's record at them. Changes to the document's content set m_modified, which writeFile
// clears after a successful save.
bool holdsLineBreak(const char* text, std::uint32_t n) {
  if (n == 0) return false;
  return std::memchr(text, '\r', n) != nullptr || std::memchr(text, '\n', n) != nullptr;
}

// True when a line of the body (split at CR LF) would read as a section header.
bool holdsHeaderLine(const char* body, std::uint32_t n) {
  // For the body "a\r\n[b]" the first pass tests "a" (0 to 1), then start becomes 3 and "[b]" is
  // tested. A last line without CR LF runs to n, and an empty body never enters the loop.
  std::uint32_t start = 0;
  while (start < n) {
    const char* crlf = strFind(body + start, n - start, "\r\n", 2);
    const std::uint32_t stop = crlf != nullptr ? static_cast<std::uint32_t>(crlf - body) : n;
    if (headerName(body + start, stop - start, nullptr)) return true;
    start = crlf != nullptr ? stop + 2 : n;
  }
  return false;
}

// Both the getter and the setter search for the bare word, so a line whose spacing or quoting
// differs from kDescriptionOpen is still found.
constexpr char kDescriptionWord[] = "SET.QUERY.DESCRIPTION";
constexpr char kDescriptionOpen[] = "SET.QUERY.DESCRIPTION ('";
constexpr char kDescriptionClose[] = "')";
// How much of the description line the reader looks at: the line's 26 fixed characters and 255.
constexpr std::uint32_t kDescriptionWindow = 281;

}  // namespace

// The type goes first: when it is refused, the statement stays as it was. When the statement
// fails, the new type has already been taken.
NxStatus NxQueryFile::initialize(const char* dbType, const char* statement, std::uint32_t length) {
  if (setDbType(dbType) != NxSuccess) return NxFailure;
  return setSqlStmt(statement, length);
}

// Null drops the separate target, so saveAndClose falls back to m_fileName. m_modified stays as it
// is, because only the destination changes and not the document.
NxStatus NxQueryFile::setWriteFileName(const char* name) {
  if (name == nullptr) {
    ramFree(m_writeFileName);
    m_writeFileName = nullptr;
    return NxSuccess;
  }
  return absolutePath(name, &m_writeFileName);
}

// A null or empty name skips the check and clears the stored one; writeFile then leaves out the
// use line.
NxStatus NxQueryFile::setDbName(const char* name) {
  const auto n = static_cast<std::uint32_t>(name != nullptr ? std::strlen(name) : 0);
  if (n != 0) {
    // The use line must give the name back as its one token.
    NxString line;
    NxToken token;
    bool same = false;
    if (line.concat("use ", 4) != NxSuccess || line.concat(name, n) != NxSuccess ||
        line.concat(';') != NxSuccess) {
      return memoryFailure();
    }
    NxScanner scanner(line);
    scanner.getToken(token);
    // The first token is the word "use"; this second call overwrites it with the name's token.
    scanner.getToken(token);
    // Must be worked out before the calls below reuse token. The name "db1;" makes the line "use
    // db1;;", whose second token is 3 long against n = 4, so it is refused.
    same = token.length() == n && std::memcmp(token.text(), name, n) == 0;
    if (!same || holdsLineBreak(name, n) || scanner.getToken(token) != ';' ||
        scanner.getToken(token) != TOKEN_END) {
      errPostMessage(QRY_MSG_BAD_DB_NAME) << name;
      return NxFailure;
    }
  }
  if (assign(&m_dbName, name != nullptr ? name : "", n) != NxSuccess) return NxFailure;
  m_modified = 1;
  return NxSuccess;
}

NxStatus NxQueryFile::setDbType(const char* text) {
  if (text == nullptr) text = "";
  const auto n = static_cast<std::uint32_t>(std::strlen(text));
  // The header must give the type back as it is.
  NxString line;
  if (line.concat("N+X for ", 8) != NxSuccess || line.concat(text, n) != NxSuccess)
    return memoryFailure();
  // header.dbType is a view into line, so line has to outlive the comparisons below.
  Header header;
  // A type whose end parses as a mode, like the " (2)" that writeFile appends for scrambled text,
  // is refused, since reading would take that part away from the type. An empty type is allowed
  // and skips the memcmp.
  if (holdsLineBreak(text, n) || !parseHeader(line.m_text, line.m_length, &header) ||
      header.hasMode || header.dbType.length() != n ||
      (n != 0 && std::memcmp(header.dbType.text(), text, n) != 0)) {
    errPostMessage(QRY_MSG_BAD_DB_TYPE) << text;
    return NxFailure;
  }
  if (assign(&m_dbType, text, n) != NxSuccess) return NxFailure;
  m_modified = 1;
  return NxSuccess;
}

// Null takes the statement away, while an empty text still counts as one: m_hasSqlStmt holds the
// difference. The text is not checked here; layoutStatement refuses an unwritable one at save
// time.
NxStatus NxQueryFile::setSqlStmt(const char* text, std::uint32_t length) {
  if (text == nullptr) {
    m_sqlStmt.unInitialize();
    m_hasSqlStmt = 0;
  } else {
    if (assign(&m_sqlStmt, text, length) != NxSuccess) return NxFailure;
    m_hasSqlStmt = 1;
  }
  m_modified = 1;
  return NxSuccess;
}

// Replaces the whole body of the named section, or adds the section. The new body is stored
// completely before the record changes, so a failure on the way leaves the former body in place.
NxStatus NxQueryFile::setHugeSectionChunk(const char* name, const void* data,
                                          unsigned long length) {
  // Looking one byte past the limit is enough to tell that a name is too long without measuring
  // all of it.
  const auto nameLength =
      static_cast<std::uint32_t>(name != nullptr ? strnlen(name, kMaxSectionName + 1) : 0);
  if (nameLength == 0 || nameLength > kMaxSectionName || holdsLineBreak(name, nameLength)) {
    errPostMessage(QRY_MSG_BAD_SECTION_NAME) << (name != nullptr ? name : "");
    return NxFailure;
  }
  if (length >= UINT32_MAX) {
    errPostMessage(TMP_MSG_STORE_FULL);
    return NxFailure;
  }
  const auto n = static_cast<std::uint32_t>(length);
  // With length 0 data is not looked at and may be null.
  const char* bytes = n != 0 ? static_cast<const char*>(data) : "";
  if (holdsHeaderLine(bytes, n)) {
    errPostMessage(QRY_MSG_HEADER_IN_BODY) << name;
    return NxFailure;
  }
  // Stays null when there is no such section, which is a success and not an error; the record is
  // then added further down.
  SectionInfo* section = nullptr;
  if (findSection(name, &section) != NxSuccess) return NxFailure;

  // An empty body takes one byte of the store, so that its offset tells it from the file's.
  const std::uint32_t size = n != 0 ? n : 1;
  std::uint32_t offset = 0;
  if (m_store.tmpFindSpace(size, &offset) != NxSuccess) return NxFailure;
  if (n != 0 && m_store.writeHuge(offset, bytes, n) != NxSuccess) {
    m_store.tmpFreeSpace(offset, size);
    return NxFailure;
  }
  // The record is added only once its bytes are stored, so no section is left without a body. If
  // adding fails, the space goes back to the store.
  if (section == nullptr && addSection(name, nameLength, &section) != NxSuccess) {
    m_store.tmpFreeSpace(offset, size);
    return NxFailure;
  }
  // An offset of 0 means that the store holds no body for this section, so there is nothing to
  // free. The size freed must match the size reserved, including the one byte of an empty body.
  if (section->m_storeOffset != 0) {
    m_store.tmpFreeSpace(section->m_storeOffset, section->m_length != 0
                                                     ? static_cast<std::uint32_t>(section->m_length)
                                                     : 1);
  }
  section->m_storeOffset = offset;
  section->m_length = n;
  // Setting a body brings a removed section back; otherwise writeFile would skip it.
  section->m_removed = 0;
  m_modified = 1;
  return NxSuccess;
}

NxStatus NxQueryFile::setHugeSectionChunk(SectionType type, const void* data,
                                          unsigned long length) {
  // Guards the index into kSectionNames.
  if (type > SECTION_USER_COMMANDS) {
    errPostMessage(QRY_MSG_BAD_SECTION_TYPE) << std::uint32_t{type};
    return NxFailure;
  }
  return setHugeSectionChunk(kSectionNames[type], data, length);
}

// ---- Parameters ----

NxfParam::~NxfParam() = default;

// Parses one line such as PARAMETER.ITEM ('a', 'b', 'c', 'd', 5), with the two words in any case.
// On failure the texts read before the mismatch stay in m_text.
NxStatus NxfParam::initialize(const NxSubString& line) {
  NxScanner scanner(line);
  NxToken token;
  auto word = [&](const char* expected) {
    scanner.getToken(token);
    return token.type() == TOKEN_IDENTIFIER &&
           strEqualCi(token.text(), token.length(), expected,
                      static_cast<std::uint32_t>(std::strlen(expected)));
  };
  // Each test advances the scanner, so the order of the operands is the grammar, and the first
  // mismatch stops the reading.
  bool ok = word("PARAMETER") && scanner.getToken(token) == '.' && word("ITEM") &&
            scanner.getToken(token) == '(';
  for (std::uint32_t i = 0; ok && i < 4; ++i) {
    if (i > 0 && scanner.getToken(token) != ',') ok = false;
    // A quoted token may also open with another quote character; only the single quote is
    // accepted.
    if (ok && (scanner.getToken(token) != TOKEN_QUOTED || token.text()[0] != '\'')) ok = false;
    if (ok) {
      if (assign(&m_text[i], token.text(), token.length()) != NxSuccess) return NxFailure;
      m_text[i].removeQuotes();
    }
  }
  // The number must fit 32 bits, and nothing may follow the closing bracket.
  ok = ok && scanner.getToken(token) == ',' && scanner.getToken(token) == TOKEN_NUMBER &&
       readNumber(token, &m_number) && scanner.getToken(token) == ')' &&
       scanner.getToken(token) == TOKEN_END;
  if (ok) return NxSuccess;
  NxString text;
  if (text.concat(line.text(), strRightTrim(line.text(), line.length())) != NxSuccess)
    return memoryFailure();
  errPostMessage(QRY_MSG_BAD_PARAMETER) << text.m_text;
  return NxFailure;
}

// Appends to out without clearing it, which lets setParams gather all lines in one body.
NxStatus NxfParam::getParamLine(NxString& out) const {
  if (out.concat("PARAMETER.ITEM (") != NxSuccess) return memoryFailure();
  for (const NxString& text : m_text) {
    if (out.addQuotedBytes(text, '\'') != NxSuccess || out.concat(", ", 2) != NxSuccess)
      return memoryFailure();
  }
  if (out.concat(m_number) != NxSuccess || out.concat(")\r\n", 3) != NxSuccess)
    return memoryFailure();
  return NxSuccess;
}

// Appends to params and keeps what is already there. When a line is bad, the parameters read
// before it remain in the array.
NxStatus NxQueryFile::getParams(NxArray* params) {
  NxArray lines;
  lines.setFlags(NxArray::OwnsObjects);
  if (getLines(SECTION_PARAMETERS, &lines) != NxSuccess) return NxFailure;
  for (std::uint32_t i = 1; i < lines.count(); ++i) {
    auto* param = new NxfParam;
    if (param == nullptr) return memoryFailure();
    if (param->initialize(*static_cast<NxString*>(lines.at(i))) != NxSuccess) {
      delete param;
      return NxFailure;
    }
    if (params->addAtIndex(param, params->count()) != NxSuccess) {
      delete param;
      return memoryFailure();
    }
  }
  return NxSuccess;
}

// Replaces the whole section; an empty array leaves just the clear line. The body is finished
// before it is stored, so one bad parameter keeps the old section.
NxStatus NxQueryFile::setParams(NxArray* params) {
  NxString body;
  if (body.concat("PARAMETER.CLEAR ()\r\n") != NxSuccess) return memoryFailure();
  for (std::uint32_t i = 0; i < params->count(); ++i) {
    const auto* param = static_cast<const NxfParam*>(params->at(i));
    for (const NxString& text : param->m_text) {
      // getParams reads line by line, so a break inside a quoted text would cut its item in two.
      if (holdsLineBreak(text.m_text, text.m_length)) {
        errPostMessage(QRY_MSG_BAD_PARAMETER) << text;
        return NxFailure;
      }
    }
    if (param->getParamLine(body) != NxSuccess) return NxFailure;
  }
  return setHugeSectionChunk(SECTION_PARAMETERS, body.m_text, body.m_length);
}

// ---- The description ----

NxStatus NxQueryFile::getDescription(NxString* out) {
  out->m_length = 0;
  NxString body;
  if (getSectionChunk(SECTION_DEFINITION, &body) != NxSuccess) return NxFailure;
  const std::uint32_t at = body.findSubString(kDescriptionWord, 0);
  // findSubString gives the body's length when nothing is found.
  if (at < body.m_length) {
    const std::uint32_t end = body.findSubString("\r\n", at);
    const std::uint32_t window = end - at < kDescriptionWindow ? end - at : kDescriptionWindow;
    const char* line = body.m_text + at;
    // The text lies between the first and last quote of the window, so quotes inside it need no
    // doubling: in SET.QUERY.DESCRIPTION ('it's') they are at 23 and 28, giving 28 - 23 - 1 = 4
    // bytes.
    const auto* first = static_cast<const char*>(std::memchr(line, '\'', window));
    const auto* last = static_cast<const char*>(memrchr(line, '\'', window));
    // A lone quote makes both pointers equal and counts as no description, while ('') gives an
    // empty one and succeeds.
    if (first != nullptr && last > first) {
      return assign(out, first + 1, static_cast<std::uint32_t>(last - first - 1));
    }
  }
  errPostMessage(QRY_MSG_NO_DESCRIPTION);
  return NxFailure;
}

NxStatus NxQueryFile::setDescription(NxString* description) {
  const std::uint32_t n = description->m_length;
  // getDescription stops at the line end and at its window, so a longer or broken text would come
  // back cut.
  if (n > kMaxDescription || holdsLineBreak(description->m_text, n)) {
    errPostMessage(QRY_MSG_BAD_DESCRIPTION);
    return NxFailure;
  }
  NxString body;
  if (getSectionChunk(SECTION_DEFINITION, &body) != NxSuccess) return NxFailure;
  NxString line;
  if (line.concat(kDescriptionOpen) != NxSuccess ||
      line.concat(description->m_text, n) != NxSuccess ||
      line.concat(kDescriptionClose) != NxSuccess) {
    return memoryFailure();
  }
  const std::uint32_t at = body.findSubString(kDescriptionWord, 0);
  NxString result;
  // Without an old line the new one goes to the front, ahead of the existing body.
  if (at == body.m_length) {
    if (result.concat(line.m_text, line.m_length) != NxSuccess ||
        result.concat("\r\n", 2) != NxSuccess ||
        result.concat(body.m_text, strRightTrim(body.m_text, body.m_length)) != NxSuccess) {
      return memoryFailure();
    }
  } else {
    // Every copy of the old line, whole up to its line end, becomes the new one.
    NxString old;
    const std::uint32_t end = body.findSubString("\r\n", at);
    if (old.concat(body.m_text + at, end - at) != NxSuccess ||
        result.concat(body.m_text, body.m_length) != NxSuccess ||
        result.replaceSubString(old.m_text, old.m_length, line.m_text, line.m_length) !=
            NxSuccess) {
      return memoryFailure();
    }
    result.m_length = strRightTrim(result.m_text, result.m_length);
  }
  // Storing through the section setter also applies the header-line check and sets m_modified.
  return setHugeSectionChunk(SECTION_DEFINITION, result.m_text, result.m_length);
}

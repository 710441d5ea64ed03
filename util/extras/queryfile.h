// NxQueryFile: a query file, a text document that stores one SQL query with named sections of
// further text (page layout, parameters, definition, user commands, and sections of the
// application's own).
//
// The file, its lines ending with CR LF:
//   N+X 7.0 for <database type> (2)        the header: product word "N+X" or "N&X" (any case), an
//                                          optional version of up to three numbers, "for", the
//                                          database type, and optionally the scrambling mode of
//                                          the rest of the file (0 or 2) in parentheses
//   CTNXF ...                              optional marker line (first word "CTNXF", any case)
//   use <database name>;                   optional
//   <statement>                            from the next non-blank line up to the first line
//                                          that ends with ";", over as many lines as it takes
//   [<section name>]                       a section header: "[" first, "]" last (blanks aside)
//   <body lines>                           up to the next header or the end of the file
// In files of major version 2 the text behind the statement is the section "DEFINITION",
// without a header of its own.
//
// Opening reads the header and the lines before the statement. Sections are found lazily, as
// they are asked for; bodies are read from the file when asked for, or from a temporary store
// once the application has replaced them. Saving writes the whole document to a new file beside
// the target and renames it over the target, so the old file stays whole until the new one is
// complete; the open file can be saved over itself.
//
// What is written can be read back: names, types and bodies that would read back differently
// are refused with a message when they are set or written (a line break in a name, a "(" in the
// database type, a body line that reads as a section header, ...). The statement is written
// with a ";" added, so that one of its own (PL/SQL's "END;") survives; it is broken into lines
// of at most 79 columns at blanks outside quotes, never behind a ";" or before a "[".
//
// Failures post a message on the calling thread's error list and return NxFailure. No locking:
// one thread uses a query file at a time.
#pragma once

#include <cstdint>

#include "extras/filebyline.h"
#include "containers/nxsortedarray.h"
#include "tempstore/tmp.h"

enum QueryFileMessage : std::uint16_t {
  QRY_MSG_BAD_HEADER = 2720,        // "%s1": the file name
  QRY_MSG_REPLACE_FAILED = 2721,    // "%s1": the file name
  QRY_MSG_BAD_DB_TYPE = 2652,       // "%s1": the type
  QRY_MSG_BAD_DB_NAME = 2653,       // "%s1": the name
  QRY_MSG_BAD_SECTION_NAME = 2654,  // "%s1": the name
  QRY_MSG_HEADER_IN_BODY = 2655,    // "%s1": the section name
  QRY_MSG_BAD_STATEMENT = 2656,
  QRY_MSG_UNSCRAMBLABLE = 2657,
  QRY_MSG_BAD_DESCRIPTION = 2658,
  QRY_MSG_NO_DESCRIPTION = 2659,
  QRY_MSG_BAD_PARAMETER = 2660,     // "%s1": the line or text
  QRY_MSG_BAD_SECTION_TYPE = 2661,  // "%n1": the type
  QRY_MSG_NOT_OPEN = 2662
};

// The predefined sections.
enum SectionType : std::uint16_t {
  SECTION_PAGE_LAYOUT = 0,   // "PAGE_LAYOUT"
  SECTION_PARAMETERS = 1,    // "PARAMETERS"
  SECTION_DEFINITION = 2,    // "DEFINITION"
  SECTION_USER_COMMANDS = 3  // "USER COMMANDS"
};

// One entry of the section index.
class DRVUTIL_API SectionInfo : public NxObject {
 public:
  // Kinds.
  static constexpr std::uint16_t Predefined = 1;  // one of the four names, in any case
  static constexpr std::uint16_t Other = 2;
  static constexpr std::uint16_t SearchKey = 3;

  // Without a name the entry is empty; initializeName copies one and sets the kind by it.
  SectionInfo() = default;
  ~SectionInfo() override;
  NxStatus initializeName(const char* name, std::uint32_t length, std::uint16_t kind);

  // Two entries: predefined before other sections, then by file offset, where 0 (not in the
  // file) counts as the largest. With a search key on either side: 0 when the names are equal
  // byte by byte, or equal without regard to case when the entry is predefined.
  std::int16_t compare(const NxObject* other) const override;

  NxString m_name;
  std::uint64_t m_fileOffset = 0;   // where the body starts in the file; 0: not in the file
  std::uint32_t m_storeOffset = 0;  // where the body lies in the store; 0: the body is the file's
  std::uint64_t m_length = 0;       // of the body (file or store); 0 while not known
  std::uint16_t m_kind = Other;
  std::uint32_t m_removed = 0;
};

// One parameter line: PARAMETER.ITEM ('text1', 'text2', 'text3', 'text4', number)
class DRVUTIL_API NxfParam : public NxObject {
 public:
  NxfParam() = default;
  ~NxfParam() override;
  // Reads a parameter line (with or without its CR LF). A line of another form posts 2660 (or
  // the number reader's message) and returns NxFailure.
  NxStatus initialize(const NxSubString& line);
  // Appends the line, with its CR LF, to out (memory error on failure).
  NxStatus getParamLine(NxString& out) const;

  NxString m_text[4];
  std::uint32_t m_number = 0;
};

class DRVUTIL_API NxQueryFile : public NxObject {
 public:
  // The line buffer of the open file, and the store's cache.
  static constexpr std::uint32_t kLineBuffer = 2048;
  static constexpr std::uint16_t kStoreCache = 32768;
  // Widest statement line written.
  static constexpr std::uint32_t kStatementWidth = 79;
  // Longest section name: its header line always fits in one piece of the line buffer.
  static constexpr std::uint32_t kMaxSectionName = 2000;
  // Longest description: its line is read within 281 characters.
  static constexpr std::uint32_t kMaxDescription = 255;

  NxQueryFile();
  NxQueryFile(const NxQueryFile&) = delete;
  NxQueryFile& operator=(const NxQueryFile&) = delete;
  // Closes an open file and releases the index and the store.
  ~NxQueryFile() override;

  // Opens the file, keeps its absolute path (1524 when it does not fit), reads and checks the
  // header (2720 with the file name), the optional marker and use lines, and notes where the
  // statement begins. A query file already open is closed first, dropping its changes. Any
  // failure leaves the object closed.
  NxStatus openFile(const char* name);
  // Forgets the open file and everything set: names, type, statement, index and store.
  NxStatus closeFile();

  // Sets the database type and the statement (copies) and marks the document changed.
  NxStatus initialize(const char* dbType, const char* statement, std::uint32_t length);
  // The name the next save writes to (its absolute path), or none for null.
  NxStatus setWriteFileName(const char* name);
  // Copies; a null or empty database name means none. Each marks the document changed.
  NxStatus setDbName(const char* name);
  NxStatus setDbType(const char* text);
  NxStatus setSqlStmt(const char* text, std::uint32_t length);
  // Scrambled writing (mode 2) for the following saves; a file opened with mode 2 starts with it
  // on, any other without. Text holding the bytes 242 or 245 cannot be written scrambled (2657).
  void setWriteScrambled(bool on) { m_writeScrambled = on ? 1 : 0; }

  // The statement: the one set, else the file's with each CR LF outside quotes made a blank,
  // trailing white space cut and one final ";" dropped.
  NxStatus getSqlStmt(NxString* out);

  // The body of a section (its CR LF pairs; a body read from the file ends with two); empty when
  // there is no such section or it is removed.
  NxStatus getSectionChunk(const char* name, NxString* out);
  NxStatus getSectionChunk(SectionType type, NxString* out);
  // The same in a new buffer of ramAlloc that the caller frees; null and 0 when empty.
  NxStatus getHugeSectionChunk(const char* name, unsigned char** buffer, unsigned long* length);
  NxStatus getHugeSectionChunk(SectionType type, unsigned char** buffer, unsigned long* length);
  // Replaces (or adds) a section's body. A name that cannot stand in a header line (empty, a
  // line break, longer than kMaxSectionName) posts 2654; a body holding a line that reads as a
  // section header posts 2655. Nothing changes on failure.
  NxStatus setHugeSectionChunk(const char* name, const void* data, unsigned long length);
  NxStatus setHugeSectionChunk(SectionType type, const void* data, unsigned long length);
  NxStatus doesSectionExist(const char* name, unsigned int* exists);
  NxStatus doesSectionExist(SectionType type, unsigned int* exists);
  // Marks a section removed; nothing happens when there is none.
  NxStatus removeSection(const char* name);
  NxStatus removeSection(SectionType type);
  // The body's lines as new NxString objects appended to the array, empty lines skipped.
  NxStatus getLines(const char* name, NxArray* lines);
  NxStatus getLines(SectionType type, NxArray* lines);

  // The parameters: each line of "PARAMETERS" after the first as a new NxfParam appended to the
  // array. A line of another form ends the reading with its message.
  NxStatus getParams(NxArray* params);
  // Writes "PARAMETER.CLEAR ()" and a line for each NxfParam of the array as "PARAMETERS". A text
  // holding a line break posts 2660.
  NxStatus setParams(NxArray* params);
  // The text between the first and the last quote of the line "SET.QUERY.DESCRIPTION ('...')"
  // of "DEFINITION"; 2659 when there is none.
  NxStatus getDescription(NxString* out);
  // Replaces that line, or puts one in front of the body. A description longer than
  // kMaxDescription or holding a line break posts 2658.
  NxStatus setDescription(NxString* description);

  // The file offset of the first section header; 0 when there is none.
  NxStatus getFirstSectionOffset(unsigned long* offset);

  // Writes the document to the write file name and opens that, else over the open file and
  // opens it again. On failure the open file stays open with its changes.
  NxStatus save();
  // Writes the document (to the write file name, else over the open file) and closes it. On
  // failure the file stays open with its changes (replacing the file: 2721).
  NxStatus saveAndClose();
  // Writes the document under name, closes the open file and opens the new one.
  NxStatus saveAs(const char* name);

  bool isOpen() const { return m_reader.isOpen(); }
  bool isModified() const { return m_modified != 0; }
  const char* fileName() const { return m_fileName; }
  const char* writeFileName() const { return m_writeFileName; }
  const NxString& dbType() const { return m_dbType; }
  const char* dbName() const { return m_dbName.m_length != 0 ? m_dbName.m_text : nullptr; }
  std::uint32_t majorVersion() const { return m_major; }
  std::uint32_t minorVersion() const { return m_minor; }
  std::uint32_t thirdVersion() const { return m_third; }
  bool wasScrambled() const { return m_scrambled != 0; }
  bool hasMarkerLine() const { return m_firstWord != 0; }
  const NxSortedArray& index() const { return m_index; }

 private:
  // One piece of a line of the open file, with where it stands in its line.
  struct Piece {
    NxSubString text;
    bool startsLine = false;
    bool endsLine = false;
  };
  // The next piece from the reader; at the end of the file `text` is empty and false returned
  // with status NxSuccess in *status.
  bool nextPiece(Piece& piece, NxStatus* status);
  // The next piece that starts a line holding a non-blank character; false at the end.
  bool nextNonBlankLine(Piece& piece, NxStatus* status);
  void repositionTo(std::uint64_t offset);

  NxStatus readHeader();
  // The statement of the file, as its lines stand.
  NxStatus readStatement(NxString* out);
  // The body of an entry, from the store or the file.
  NxStatus readBody(const SectionInfo* section, NxString* out);
  // The open section's file length becomes known: its body ends at `end`.
  void closeOpenSection(std::uint64_t end);
  // Scans on for section headers until `name` is found (null: to the end of the file).
  NxStatus scan(const char* name);
  // The entry of a name (removed ones too), scanning as far as needed; null when none.
  NxStatus findSection(const char* name, SectionInfo** found);
  SectionInfo* lookUp(const char* name) const;
  NxStatus addSection(const char* name, std::uint32_t length, SectionInfo** added);

  // The document written as a whole to a new file beside the target, renamed over it.
  NxStatus writeFile(const char* name);
  // The statement's lines as written, ending with ";" and one CR LF; 2656 when they would not
  // read back as the statement.
  NxStatus layoutStatement(NxString* out);

  NxFileByLine m_reader;
  NxSubString m_line;
  NxTmpFile m_store;
  NxSortedArray m_index;
  char* m_fileName = nullptr;
  char* m_writeFileName = nullptr;
  std::uint32_t m_major = 1;
  std::uint32_t m_minor = 0;
  std::uint32_t m_third = 0;
  NxString m_dbType;
  NxString m_sqlStmt;
  std::uint32_t m_hasSqlStmt = 0;  // the statement is the owner's, not the file's
  NxString m_dbName;
  NxString m_markerLine;           // the "CTNXF" line as it stands, written back on save
  std::uint64_t m_stmtOffset = 0;  // 0: the file holds no statement
  std::uint64_t m_firstSectionOffset = 0;
  SectionInfo* m_openSection = nullptr;
  std::uint64_t m_scanOffset = 0;  // where the scan for headers goes on
  std::uint32_t m_scanComplete = 1;
  std::uint32_t m_modified = 0;
  std::uint32_t m_writeScrambled = 0;
  std::uint32_t m_scrambled = 0;
  std::uint32_t m_firstWord = 0;
  bool m_pieceStartsLine = true;
};

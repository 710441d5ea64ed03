// The Oracle driver's analyser of INSERT, UPDATE and DELETE statements and of procedure-call
// blocks (BEGIN ... END;).
//
// Or8SqlParser works on its own copy of a statement text and edits that copy in place; the
// statement preparation sends the copy to the server. analyze() classifies the text and finds
// the target (the table, or the called procedure's name); the list operations walk the VALUES
// list, the SET list or the call's argument list item by item; mapParamsToColumns pairs each
// item with its column; the edit operations insert placeholders, argument names and the
// return-value placeholder, drop arguments and replace the procedure name.
//
// Text rules: quoted literals and quoted names are single tokens, and comments ("--" to the end
// of the line, "/* */") count as blanks, so that nothing inside a literal or a comment is ever
// taken for a marker, a keyword or a separator. Keywords are matched without regard to case;
// WHERE ends an UPDATE's SET list, and VALUES, SET and WHERE end a target name, only outside
// parentheses. Placeholders are ":V" and a parameter number (the preparation writes them).
//
// Positions are byte positions in the analysed text. Every operation that edits the text moves
// the saved positions (target name, list start, WHERE) that lie behind the edit, so they keep
// pointing at the same tokens; a list start or WHERE whose token is removed is forgotten and
// found again when next needed. The current token is a view into the analysed text, valid until
// the next edit; positions handed to seekTo are token starts.
//
// Every operation fails (NxFailure, nothing posted) before a successful analyze(), at an early
// end of the text, without the list it needs, and when memory runs out; the caller decides what
// a failure means. No locking: the statement that owns the analyser guards it.
#pragma once

#include <cstdint>

#include "containers/nxarray.h"
#include "parse/nxscanner.h"
#include "text/nxstring.h"

class Or8SqlParser : public NxScanner {
 public:
  // The statement kinds, by the first word.
  enum Verb : std::uint32_t {
    VerbCall = 0,  // BEGIN: a procedure-call block
    VerbInsert = 1,
    VerbUpdate = 2,
    VerbDelete = 3,
    VerbSelect = 4,
    VerbOther = 5  // any other word, or none
  };
  // Where the list walk stands.
  enum ListState : std::uint32_t {
    ListNotStarted = 0,
    ListLooking = 1,  // at the target name, looking for the list
    ListAtItem = 2,
    ListAtWhere = 4,
    ListEnded = 5
  };
  // Bits of flags().
  static constexpr std::uint32_t FlagList = 0x1;           // an argument, VALUES or SET list
  static constexpr std::uint32_t FlagLongParam = 0x2;      // a parameter has a long SQL type
  static constexpr std::uint32_t FlagDefaultParam = 0x4;   // a parameter is left at its default
  static constexpr std::uint32_t FlagReturnValue = 0x8;    // BEGIN :V... := ...
  static constexpr std::uint32_t FlagNamedColumns = 0x10;  // INSERT column list, or UPDATE SET
  // Bits of an entry's flags.
  static constexpr std::uint32_t EntryMarker = 0x1;  // the value is a ":V" placeholder
  static constexpr std::uint32_t EntryLob = 0x2;     // the value feeds a CLOB, BLOB or BFILE

  // An empty analyser (verb VerbOther). `quoteChars` are the connection's three quote
  // characters (0: none; null: the apostrophe and the double quote): while analyze() runs the
  // second of them is off, so that the parts of a quoted procedure name are separate tokens;
  // afterwards all three are in force.
  explicit Or8SqlParser(const char* quoteChars = nullptr);
  Or8SqlParser(const Or8SqlParser&) = delete;
  Or8SqlParser& operator=(const Or8SqlParser&) = delete;
  // Frees the analysed text, the target name, the saved separator and the entries.
  ~Or8SqlParser() override;

  // Analyses a copy of `text` (8-bit): the verb, the target name and where it starts. Does
  // nothing when already analysed. NxFailure for SELECT and other verbs, for an empty or wide
  // text, for a DELETE without WHERE and for any text whose target cannot be found; the
  // analyser then stays unanalysed (the verb is kept).
  NxStatus analyze(const NxSubString& text);

  // Makes the current token the start of the list: the "(" of the call's arguments (or the ";"
  // behind a call written without them), the "(" after VALUES, or SET. The first call finds it
  // and sets FlagList when there is a list; later calls go back to the same place. The item
  // index becomes 0.
  NxStatus startList();
  // Moves the current token to the first token of the next item of the list (the first item
  // when *index is 0), counting parentheses so that commas inside them stay in their item.
  // *index becomes the item's number from 1, or 0 when the list has ended (the current token is
  // then the one that ended it: the closing ")", the UPDATE's WHERE, or the end of the text).
  // Without FlagList *index is only raised by one. NxFailure when the text ends inside a
  // VALUES or argument list, or when the number would pass 65535.
  NxStatus nextListItem(std::uint16_t* index);
  // Removes the current argument (from the current token to the comma or ")" that ends it) with
  // the comma behind it, raising *index by one. For the last argument the comma in front of it
  // goes instead, so no comma is left dangling; *index becomes 0 and the current token is the
  // closing ")". At the end of the text nothing happens. NxFailure when the argument is not
  // ended by a comma or ")".
  NxStatus removeArgument(std::uint16_t* index);

  // Rebuilds the entries: one per item of the VALUES, SET or argument list, in order, with its
  // column name (the INSERT's column list or the SET item's column: a quoted name without its
  // quotes, any other upper-cased; none for calls and for an INSERT without column list) and
  // its value text (from its first token up to the comma or the token that ends the list). For
  // UPDATE and DELETE the WHERE position is recorded as well. NxFailure without a list.
  NxStatus mapParamsToColumns();
  // The number (from 1) of the first entry whose column name is these `length` bytes
  // (case-sensitive); 0 when none.
  std::uint16_t findParamByColumn(const char* text, std::uint32_t length) const;
  // Entry n's value text (NUL-terminated), null when n is 0 or beyond the entries.
  const char* getParamValue(std::uint16_t n) const;
  // Whether entry n's value is a placeholder; false for an n out of range.
  bool isParamMarkerItem(std::uint16_t n) const;
  // Gives entry n a copy of the column name when it has none (success, too, when it has one).
  // NxFailure for an n out of range.
  NxStatus setParamColumn(std::uint16_t n, const char* text, std::uint32_t length);
  // Marks entry n as feeding a large object when `oracleType` is CLOB, BLOB or BFILE (other
  // types change nothing). NxFailure for an n out of range.
  NxStatus markLobParam(std::uint16_t n, std::uint16_t oracleType);
  std::uint16_t entryCount() const { return static_cast<std::uint16_t>(m_entries.count()); }
  const char* getParamColumn(std::uint16_t n) const;
  bool isLobParamItem(std::uint16_t n) const;

  // For UPDATE and DELETE: *text becomes an owned copy (ramFree) of the text from the
  // statement's own WHERE to the end, null when there is none; *token (may be null) the WHERE
  // token. The WHERE position is remembered. Other verbs give success with null.
  NxStatus getWhereClause(char** text, NxToken* token);

  // Inserts `length` bytes before the current token, which moves behind them.
  NxStatus insertText(const char* text, std::uint32_t length);
  // Inserts an argument name for named notation before the current token: the name between
  // double quotes (inner double quotes doubled, so that no name can change the call), then
  // "=>". NxFailure for an empty name.
  NxStatus insertNamedArgument(const char* name, std::uint32_t length);
  // For a call: inserts " :RV1 := " before the procedure name. Other verbs: success, no change.
  NxStatus insertReturnValue();
  // For a call: replaces the procedure name (every token from its start up to the "(" of the
  // arguments or the ";" behind it) by the `count` parts, each an exact name as the data
  // dictionary holds it, written between double quotes (inner ones doubled) and joined by dots.
  // The current token becomes the new name's first token. Other verbs: success, no change.
  // NxFailure when no "(" or ";" follows, or for no part or an empty one.
  NxStatus replaceProcedureName(const NxSubString* parts, std::uint16_t count);

  // Whether the current token is ":" and the text there begins with these `length` bytes. Given
  // a whole placeholder (":V12") only that placeholder matches, never ":V123"; given a prefix
  // that does not end in a digit (":V", ":C") every placeholder that begins so matches.
  bool isMarker(const char* text, std::uint32_t length) const;
  // Whether the text at the current token begins with these `length` bytes (findTextCi: without
  // regard to case).
  bool findText(const char* text, std::uint32_t length) const;
  bool findTextCi(const char* text, std::uint32_t length) const;
  // Makes the token that starts at (or first after) `position` the current token; scanning goes
  // on behind it. NxFailure for a position beyond the text.
  NxStatus seekTo(std::uint32_t position);
  // Deletes the token's bytes from the text (the scan position moves back by as many when it is
  // behind the token).
  NxStatus removeToken(const NxToken& token);
  // Copies `token` into *slot, allocating the copy when the slot is empty.
  static NxStatus saveToken(NxToken** slot, const NxToken& token);

  // Marks of the parameter binding: a long parameter, a parameter left at its default.
  void setParamMarks(bool longParam, bool defaultParam);

  // What the analysis found.
  bool analysed() const { return (m_analysed & 1) != 0; }
  Verb verb() const { return m_verb; }
  ListState listState() const { return m_listState; }
  std::uint32_t flags() const { return m_flags; }
  bool hasList() const { return (m_flags & FlagList) != 0; }
  bool hasReturnValue() const { return (m_flags & FlagReturnValue) != 0; }
  bool hasNamedColumns() const { return (m_flags & FlagNamedColumns) != 0; }
  const NxToken& currentToken() const { return m_current; }
  // The target: the procedure name as written, or the table name with what stands between it
  // and the next clause (an alias); null before the analysis.
  const char* targetName() const { return m_targetName; }
  // The analysed (and edited) text, NUL-terminated; what the preparation sends.
  const NxString& analysedText() const { return m_sql; }
  std::uint32_t itemIndex() const { return m_itemIndex; }
  // Saved positions: target name start, list start (0: not found yet), WHERE (or the end of the
  // text; 0: not searched yet).
  std::uint32_t targetPosition() const { return m_saved[ListLooking]; }
  std::uint32_t listPosition() const { return m_saved[ListAtItem]; }
  std::uint32_t wherePosition() const { return m_saved[ListAtWhere]; }

 private:
  // One item of the list: its column name and value text (owned, ramAlloc) and EntryMarker,
  // EntryLob.
  class Entry : public NxObject {
   public:
    ~Entry() override;
    char* column = nullptr;
    char* value = nullptr;
    std::uint32_t flags = 0;
  };

  // Reads the next token that is not a comment into `token`; returns its type.
  std::uint32_t readToken(NxToken& token);
  bool isWord(const NxToken& token, const char* word) const;
  void resetAnalysis();
  NxStatus analyseStatement();
  // Walks from the token after M to the end of the call's name, repairing the quotes of a
  // multi-part name that was quoted as a whole.
  NxStatus walkProcedureName(const NxToken& name, NxToken* end, std::uint32_t* nameEnd);
  // Inserts a double quote at each of the positions (in increasing order).
  NxStatus repairQuotedName(const std::uint32_t* inserts, std::uint32_t count);
  // Whether the text at `position` begins with these `length` bytes.
  bool textAt(std::uint32_t position, const char* text, std::uint32_t length) const;
  NxStatus findColumnListItem(NxScanner* columns, NxToken* column, bool* exhausted);
  NxStatus readSetColumn(NxToken* column);
  NxStatus appendEntry(const NxToken* column, std::uint32_t valueStart, std::uint32_t valueEnd,
                       bool marker);
  Entry* entryAt(std::uint16_t n) const;
  // The comma that stands, with nothing but blanks and comments, right in front of `position`
  // inside the current list; false when there is none.
  bool commaBefore(std::uint32_t position, std::uint32_t* comma);
  // Replaces `oldLength` bytes at `position` by `newLength` bytes; moves the saved positions and
  // the separator that lie behind the change and re-points the token views at the text.
  NxStatus editText(std::uint32_t position, std::uint32_t oldLength, const char* bytes,
                    std::uint32_t newLength);
  void movePositions(std::uint32_t position, std::uint32_t oldLength, std::uint32_t newLength);
  void repointViews();
  void setQuotesForAnalysis(bool analysing);

  Verb m_verb = VerbOther;
  ListState m_listState = ListNotStarted;
  NxToken m_current;
  std::uint32_t m_flags = 0;
  NxToken* m_separator = nullptr;  // the comma behind the previous item (owned copy)
  NxString m_sql;                  // the analysed text (the scanner's source)
  NxArray m_entries;               // owns its Entry objects
  char* m_targetName = nullptr;    // ramAlloc
  // Indexed by ListState: 1 target name, 2 list start, 4 WHERE; 0 and 3 are not used.
  std::uint32_t m_saved[5] = {0, 0, 0, 0, 0};
  std::uint32_t m_targetEnd = 0;  // behind the target name's last token
  std::uint32_t m_itemIndex = 0;
  std::uint32_t m_analysed = 0;
  char m_quotes[3] = {'\'', '"', '\0'};
};

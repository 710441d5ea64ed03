// The arguments of a stored procedure or function, read from its CREATE text for
// SQLProcedureColumns, and the quote-aware text search that the parser and the fetch share.
//
// The text arrives in pieces (the server keeps a routine's text in rows of a system table). The
// parser collects them, up to TEXT_LIMIT characters, until the header is complete, then hands
// out one row per parameter and one per RETURNING value. It owns nothing but its own buffers
// and is used inside its statement's calls only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "containers/nxobject.h"

// Where `word` stands in the `length` characters of `text`, comparing ASCII letters without
// regard to case, outside single- and double-quoted parts (a doubled quote stays inside); with
// `depthZero` only outside parentheses. -1 when it is not there.
std::int32_t infFindOutsideQuotes(const char* text, std::uint32_t length, const char* word,
                                  bool depthZero);

// Looks up the type code and encoded length of `column` of `table` on the server; false when
// the server describes nothing (an unknown table or column).
using InfColumnLookup = std::function<bool(const char* table, const char* column,
                                           std::uint16_t* type, std::int32_t* length)>;

class InfProcColParser : public NxObject {
 public:
  // The most characters of a routine's text.
  static constexpr std::uint32_t TEXT_LIMIT = 32767;
  enum State : std::uint16_t {
    IDLE = 0,
    TEXT_COMPLETE = 1,
    PARAMETERS = 2,
    PARAMETERS_DONE = 3,
    RETURNING = 4,
    DONE = 99
  };
  // SQLProcedureColumns' COLUMN_TYPE of a parameter and of a returned value.
  static constexpr std::int16_t COLUMN_PARAMETER = 1;
  static constexpr std::int16_t COLUMN_RESULT = 3;

  // Appends a piece of the text. False, with the state DONE and the text dropped, when the text
  // would pass TEXT_LIMIT. When the text then holds a ';' or an "END PROCEDURE" outside quotes
  // and parentheses, a ';' is appended and the state becomes TEXT_COMPLETE.
  bool appendPiece(const char* piece, std::uint32_t length);
  // Forgets the text and the row: state IDLE.
  void restart();

  // Produces the next row into the row fields below: 1 when a row was produced, 0 when there is
  // none (the state tells whether the text is done). `lookup` answers LIKE table.column.
  std::uint16_t parse(const InfColumnLookup& lookup);
  // Fills the row fields from one item of a list (`returning`: of the RETURNING list): 1 when
  // a row was produced, 0 for an empty item.
  std::uint16_t fill(const std::string& item, bool returning, const InfColumnLookup& lookup);

  State state() const { return m_state; }
  const std::string& text() const { return m_text; }

  // The row produced last.
  std::string name;
  std::int16_t columnType = 0;
  std::int16_t sqlType = 0;
  std::string typeName;
  std::string defaultValue;  // empty: none
  bool hasDefault = false;
  std::int32_t columnSize = 0;
  std::int32_t decimalDigits = 0;
  std::uint32_t ordinal = 0;  // items produced in the current list

 private:
  // The part of the list from m_position to the next ',' at depth 0 (or the list's end), and
  // m_position past it; false when nothing is left.
  bool nextItem(std::string* item);
  void fillFromLike(const std::string& reference, const InfColumnLookup& lookup);

  State m_state = IDLE;
  std::string m_text;
  // The list being read: [m_position, m_listEnd) of m_list.
  std::string m_list;
  std::uint32_t m_position = 0;
  std::string m_returning;  // the RETURNING list, empty for none
  bool m_hasReturning = false;
};

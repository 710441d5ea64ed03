// Reading the diagnostics: SQLGetDiagRec, SQLGetDiagField, SQLError, the message text with its
// prefix, and the message box of the logon dialogs.
#include <algorithm>
#include <cstring>
#include <limits>

#include "diagnostics/baseerr.h"
#include "diagnostics/baseres.h"
#include "ui/dialoghost.h"

namespace {

// Appends pieces of text to a caller's buffer: keeps at most bufferLength - 1 bytes, always
// terminated (nothing written for a buffer length below 1), and counts the full length.
class TextWriter {
 public:
  // The room excludes the terminator's byte. A null buffer or a length below 1 gives room 0, which
  // turns the writer into a pure length counter.
  TextWriter(char* out, SQLLEN bufferLength)
      : m_out(out), m_room(out != nullptr && bufferLength > 0 ? bufferLength - 1 : 0) {
    if (out != nullptr && bufferLength > 0) out[0] = '\0';
  }

  void add(const char* text) {
    if (text == nullptr) return;
    std::size_t length = std::strlen(text);
    // A piece that does not fit fills the room completely, so no later piece can land after a gap.
    // With bufferLength 6 the room is 5: adding "[ab]" and then "cdef" stores "[ab]c", while the
    // full length becomes 8.
    if (m_out != nullptr && m_written < m_room) {
      std::size_t take =
          std::min<std::size_t>(length, static_cast<std::size_t>(m_room - m_written));
      std::memcpy(m_out + m_written, text, take);
      m_written += static_cast<SQLLEN>(take);
      m_out[m_written] = '\0';
    }
    m_full += static_cast<SQLLEN>(length);
  }

  SQLLEN full() const { return m_full; }
  // Also true when nothing could be stored because there is no buffer, so callers that accept a
  // null buffer test the pointer before they report a cut.
  bool cut() const { return m_written < m_full; }

 private:
  char* m_out;
  SQLLEN m_room;
  SQLLEN m_written = 0;
  SQLLEN m_full = 0;
};

// Clamps instead of wrapping: a length of 40000 is reported as 32767, where a plain cast to 16
// bits would give a negative number.
SQLSMALLINT toSmall(SQLLEN length) {
  return static_cast<SQLSMALLINT>(
      std::min<SQLLEN>(length, std::numeric_limits<SQLSMALLINT>::max()));
}

// The driver's name for the prefix and the connection name: 20112, else 20101.
void driverName(BaseDiagConnection& connection, char* name, std::size_t size) {
  // Cleared first so that a lookup that writes nothing counts as empty and leads to the fallback.
  // The last byte is forced to zero after each lookup, so size must be at least 1.
  name[0] = '\0';
  connection.getDriverResourceStr(20112, name, size);
  name[size - 1] = '\0';
  if (name[0] == '\0') connection.getDriverResourceStr(20101, name, size);
  name[size - 1] = '\0';
}

// Writes a text field of SQLGetDiagField: terminated inside the buffer, SQL_SUCCESS_WITH_INFO
// when cut, the full length in *stringLength.
SQLRETURN putText(const char* text, SQLPOINTER value, SQLSMALLINT bufferLength,
                  SQLSMALLINT* stringLength) {
  if (value != nullptr && bufferLength < 0) return SQL_ERROR;
  TextWriter writer(static_cast<char*>(value), bufferLength);
  writer.add(text);
  if (stringLength != nullptr) *stringLength = toSmall(writer.full());
  return value != nullptr && writer.cut() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// Callers name T explicitly, because its size decides how many bytes are written to the
// application's variable. The buffer length is not consulted for numbers, and memcpy makes no
// demand on the pointer's alignment.
template <typename T>
SQLRETURN putNumber(T number, SQLPOINTER value, SQLSMALLINT* stringLength) {
  if (value != nullptr) std::memcpy(value, &number, sizeof number);
  if (stringLength != nullptr) *stringLength = static_cast<SQLSMALLINT>(sizeof number);
  return SQL_SUCCESS;
}

// The state buffer must hold 6 bytes. Zeroing all of them first matters because strncpy adds no
// terminator when it copies a full five characters.
void copyState(const BaseError& record, char* state) {
  std::memset(state, 0, 6);
  std::strncpy(state, record.sqlState(), 5);
}

// Null until a host is installed; displayErrorWin then goes through dialogHost().
BaseMessageBoxHost messageBoxHost = nullptr;

}  // namespace

// Builds the text as bracketed prefixes followed by the message, for example "[Pelmor][ODBC X
// driver][product]text". Both diagnostic calls and the message box use it, so their texts agree.
// The return value tells whether the text was cut, and fullLength receives the uncut length.
bool BaseErrorList::buildMessageText(const BaseError& record, char* out, SQLLEN bufferLength,
                                     SQLLEN* fullLength) const {
  TextWriter writer(out, bufferLength);
  const char* text = record.getErrorText();
  // A record without a text of its own (a resource text that is missing) reads as the standard
  // text of its state: an application never receives an empty message.
  char standard[BASE_TEXT_BUFFER];
  // State index 0 has no standard text, so such a record stays empty and gets no prefix either.
  // For index 60 the string loaded is 60 + 149 = 209. The buffer is declared outside this block
  // because text may point into it until the end.
  if ((text == nullptr || text[0] == '\0') && record.stateIndex() != 0) {
    baseGetString(static_cast<std::uint16_t>(record.stateIndex() + BASE_STATE_TEXT_OFFSET),
                  standard, sizeof standard);
    text = standard;
  }
  if (text != nullptr && text[0] != '\0') {
    writer.add("[Pelmor][ODBC ");
    char name[BASE_TEXT_BUFFER];
    if (m_connection != nullptr) {
      driverName(*m_connection, name, sizeof name);
      writer.add(name);
      writer.add(" driver");
    } else {
      writer.add(m_name.m_text != nullptr ? m_name.m_text : "");
    }
    writer.add("]");
    // The product is named only for errors with a native code that are not flagged as DriverText.
    if (m_connection != nullptr && record.nativeError() != 0 &&
        (record.flags() & BaseError::DriverText) == 0) {
      // Before logon the product is not known yet: the driver's short name stands in.
      const char* dbms = m_connection->getDbmsName();
      if (dbms == nullptr || dbms[0] == '\0') {
        // The writer has already copied the driver's name, so the buffer can be reused. Clearing
        // it keeps that name from passing as the product when the lookup writes nothing.
        name[0] = '\0';
        m_connection->getDriverResourceStr(20101, name, sizeof name);
        name[sizeof name - 1] = '\0';
        dbms = name;
      }
      writer.add("[");
      writer.add(dbms);
      writer.add("]");
    }
    writer.add(text);
  }
  if (fullLength != nullptr) *fullLength = writer.full();
  return writer.cut();
}

SQLRETURN BaseErrorList::SQLGetDiagRec(SQLSMALLINT record, SQLCHAR* state, SQLINTEGER* native,
                                       SQLCHAR* text, SQLSMALLINT bufferLength,
                                       SQLSMALLINT* textLength) {
  // The checks run before any output is written, so a call that ends in SQL_ERROR or SQL_NO_DATA
  // leaves the caller's variables untouched. A missing record is reported ahead of a negative
  // buffer length.
  if (record < 1) return SQL_ERROR;
  BaseError* error = getErrorAtPos(record);
  if (error == nullptr) return SQL_NO_DATA;
  if (text != nullptr && bufferLength < 0) return SQL_ERROR;
  if (state != nullptr) copyState(*error, reinterpret_cast<char*>(state));
  // A record with neither a native code nor a state index reports its message number, so that the
  // application still gets something to identify it by.
  if (native != nullptr) {
    *native = error->nativeError() == 0 && error->stateIndex() == 0 ? error->messageNumber()
                                                                    : error->nativeError();
  }
  SQLLEN full = 0;
  // Without a text buffer the length passed is 0: the message is only measured, and the cut that
  // results is not reported as a warning.
  bool cut = buildMessageText(*error, reinterpret_cast<char*>(text),
                              text != nullptr ? bufferLength : 0, &full);
  if (textLength != nullptr) *textLength = toSmall(full);
  return text != nullptr && cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN BaseErrorList::SQLGetDiagField(SQLSMALLINT record, SQLSMALLINT identifier,
                                         SQLPOINTER value, SQLSMALLINT bufferLength,
                                         SQLSMALLINT* stringLength) {
  if (record < 0) return SQL_NO_DATA;
  // Record 0 is the header, which describes the whole list. Asking it for a field of a single
  // record ends in SQL_ERROR, as does asking a record for a header field.
  if (record == 0) {
    switch (identifier) {
      case SQL_DIAG_NUMBER:
        return putNumber<SQLINTEGER>(recordCount(), value, stringLength);
      case SQL_DIAG_ROW_COUNT:
        return putNumber<SQLLEN>(m_rowCount, value, stringLength);
      case SQL_DIAG_DYNAMIC_FUNCTION:
        return putText(m_dynamicFunction, value, bufferLength, stringLength);
      case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
        return putNumber<SQLINTEGER>(m_dynamicFunctionCode, value, stringLength);
      case SQL_DIAG_CURSOR_ROW_COUNT:
        return putNumber<SQLLEN>(m_cursorRowCount, value, stringLength);
      default:
        return SQL_ERROR;
    }
  }
  BaseError* error = getErrorAtPos(record);
  if (error == nullptr) return SQL_NO_DATA;
  char text[BASE_TEXT_BUFFER];
  switch (identifier) {
    case SQL_DIAG_SQLSTATE:
      copyState(*error, text);
      return putText(text, value, bufferLength, stringLength);
    case SQL_DIAG_NATIVE:
      return putNumber<SQLINTEGER>(error->nativeError(), value, stringLength);
    // The message goes straight into the caller's buffer and not through the local one, so
    // BASE_TEXT_BUFFER does not limit its length.
    case SQL_DIAG_MESSAGE_TEXT: {
      if (value != nullptr && bufferLength < 0) return SQL_ERROR;
      SQLLEN full = 0;
      bool cut = buildMessageText(*error, static_cast<char*>(value),
                                  value != nullptr ? bufferLength : 0, &full);
      if (stringLength != nullptr) *stringLength = toSmall(full);
      return value != nullptr && cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    }
    case SQL_DIAG_CLASS_ORIGIN: {
      const char* state = error->sqlState();
      // States of class IM belong to ODBC itself; the other classes are attributed to the ISO
      // standard.
      bool im = state[0] == 'I' && state[1] == 'M';
      return putText(im ? (isOdbc2() ? "ODBC 2.0" : "ODBC 3.0") : "ISO 9075", value, bufferLength,
                     stringLength);
    }
    case SQL_DIAG_SUBCLASS_ORIGIN:
      return putText("ISO 9075", value, bufferLength, stringLength);
    case SQL_DIAG_CONNECTION_NAME: {
      // Constructing the writer already terminates text, so without a connection the field is
      // returned as an empty string.
      TextWriter name(text, sizeof text);
      if (m_connection != nullptr) {
        char driver[BASE_TEXT_BUFFER];
        driverName(*m_connection, driver, sizeof driver);
        name.add("Pelmor ODBC ");
        name.add(driver);
        name.add(" driver");
      }
      return putText(text, value, bufferLength, stringLength);
    }
    case SQL_DIAG_SERVER_NAME: {
      const char* source = "";
      if (m_connection != nullptr) {
        source = m_connection->getDataSourceName();
        if (source == nullptr || source[0] == '\0') source = "default";
      }
      return putText(source, value, bufferLength, stringLength);
    }
    case SQL_DIAG_ROW_NUMBER:
      return putNumber<SQLLEN>(error->m_row, value, stringLength);
    case SQL_DIAG_COLUMN_NUMBER:
      return putNumber<SQLINTEGER>(error->m_column, value, stringLength);
    default:
      return SQL_ERROR;
  }
}

// Reads the list one record per call: m_errorPosition moves on only after a record was delivered,
// even if its text was cut. At the end of the list it stays put, so repeated calls keep returning
// SQL_NO_DATA.
SQLRETURN BaseErrorList::SQLError(bool odbc2, SQLCHAR* state, SQLINTEGER* native, SQLCHAR* text,
                                  SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  // The position is wider than the record number of SQLGetDiagRec; beyond 32767 the cast below
  // would no longer name the same record.
  if (m_errorPosition > std::numeric_limits<SQLSMALLINT>::max()) return SQL_NO_DATA;
  SQLRETURN rc = SQLGetDiagRec(static_cast<SQLSMALLINT>(m_errorPosition), state, native, text,
                               bufferLength, textLength);
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
    ++m_errorPosition;
    if (odbc2 && state != nullptr) translate3SQLStateTo2SQLState(reinterpret_cast<char*>(state));
  }
  return rc;
}

// Shows all records that fit in one message box, one per line, and empties the list.
void BaseErrorList::displayErrorWin(WinWindow* window) {
  // The texts share 1024 bytes: the first may take 1022, each later one what is left of 1023.
  char text[1024];
  text[0] = '\0';
  SQLLEN used = 0;
  std::int32_t count = recordCount();
  for (std::int32_t position = 1; position <= count; ++position) {
    BaseError* error = getErrorAtPos(position);
    if (error == nullptr) break;
    if (position > 1) {
      // Stops when the newline would leave no byte for its terminator within the 1023 bytes shared
      // here.
      if (used + 1 >= 1023) break;
      text[used++] = '\n';
      text[used] = '\0';
    }
    SQLLEN full = 0;
    buildMessageText(*error, text + used, 1023 - used, &full);
    // Advances by what was really stored. The value in full also counts bytes that were cut, and
    // would move used past the end of the buffer.
    used += static_cast<SQLLEN>(std::strlen(text + used));
  }
  setOutOfMemory(false);
  // The text is a copy, so the records can go before the box opens, and nothing recorded while it
  // is open is deleted here.
  deleteContents();
  m_cursor = 0;
  if (messageBoxHost != nullptr) {
    messageBoxHost(window, baseResourceText(6066), text);
  } else {
    dialogHost()->showMessage(window, baseResourceText(6066), text);
  }
}

// Passing null restores the default dialog. The pointer is shared by the whole process and is set
// without a lock.
void baseSetMessageBoxHost(BaseMessageBoxHost host) { messageBoxHost = host; }

SQLRETURN baseGetDiagRec(BaseErrorList& list, bool odbc2, SQLSMALLINT record, SQLCHAR* state,
                         SQLINTEGER* native, SQLCHAR* text, SQLSMALLINT bufferLength,
                         SQLSMALLINT* textLength) {
  SQLRETURN rc = list.SQLGetDiagRec(record, state, native, text, bufferLength, textLength);
  // The list hands out ODBC 3 states; they are translated in the caller's buffer for an ODBC 2
  // application, and only when a record was delivered, since otherwise state was not written.
  if ((rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) && odbc2 && state != nullptr) {
    list.translate3SQLStateTo2SQLState(reinterpret_cast<char*>(state));
  }
  return rc;
}

SQLRETURN baseGetDiagField(BaseErrorList& list, bool odbc2, SQLSMALLINT record,
                           SQLSMALLINT identifier, SQLPOINTER value, SQLSMALLINT bufferLength,
                           SQLSMALLINT* stringLength) {
  SQLRETURN rc = list.SQLGetDiagField(record, identifier, value, bufferLength, stringLength);
  // Translation works in place on a complete state, which takes five characters and a terminator.
  // A shorter buffer, say 4 bytes holding three characters, keeps its cut ODBC 3 state.
  if ((rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) && odbc2 &&
      identifier == SQL_DIAG_SQLSTATE && value != nullptr && bufferLength >= 6) {
    list.translate3SQLStateTo2SQLState(static_cast<char*>(value));
  }
  return rc;
}

// A result set written as an XML document: the statement attributes 1053 and 1054 and
// persistAsXML, which reads every row of the open result through the statement's own fetch and
// column reads and hands the values to the XML writer (xpst.h).
#include <cstring>

#include "connection/baseconn.h"
#include "statement/basestmt.h"
#include "convert/basetext.h"
#include "codepage/codepage.h"
#include "errors/err.h"
#include "xml/xpst.h"

namespace {

constexpr std::uint16_t kStateGeneral = 60;
constexpr std::uint16_t kStateInvalidCursorState = 44;
constexpr std::uint16_t kStateMemory = 61;
constexpr std::uint16_t kMsgNeedsStaticCursor = 6085;
constexpr std::uint16_t kMsgTextNotConverted = 6088;
constexpr std::uint16_t kCallerFetchScroll = 2;
// StaticCursorLongColBuffLen when the connection has not set it.
constexpr std::uint32_t kDefaultLongColumnBytes = 4096;
constexpr std::uint32_t kUtf8CodePage = 65001;

// What persistAsXML made, freed on every path.
struct PersistWork {
  XPstPersist* writer = nullptr;
  XPstTempData* store = nullptr;
  XPstColumn* columns = nullptr;
  std::uint32_t count = 0;
  char* name = nullptr;
  unsigned char* value = nullptr;
  char* converted = nullptr;
  ~PersistWork() {
    if (writer != nullptr) xpstAbort(writer);
    xpstTempDelete(store);
    xpstFreeColumns(columns, count);
    ramFreeIfSet(name);
    ramFreeIfSet(value);
    ramFreeIfSet(converted);
  }
};

// Text in `form` as UTF-8: *out and *outLength address either the text itself (already UTF-8)
// or `buffer` (room bytes). NxFailure (6088) when the conversion fails.
NxStatus toUtf8(BaseTextForm form, const unsigned char* text, std::size_t n, char* buffer,
                std::size_t room, const char** out, std::size_t* outLength) {
  if (form == BaseTextUtf8 || (form == BaseTextAnsi && cpAnsiCodePage() == kUtf8CodePage) ||
      n == 0) {
    *out = reinterpret_cast<const char*>(text);
    *outLength = n;
    return NxSuccess;
  }
  const BaseTextRun run = baseConvertText(form, text, n, BaseTextUtf8, buffer, room);
  if (run.result != CONVERT_OK) {
    addOdbcError(kStateGeneral, kMsgTextNotConverted);
    return NxFailure;
  }
  *out = buffer;
  *outLength = run.written;
  return NxSuccess;
}

}  // namespace

NxStatus BaseStatement::setXmlAttribute(SQLINTEGER attribute, SQLPOINTER value,
                                        SQLINTEGER stringLength) {
  if (m_stmtOptions.cursorType != SQL_CURSOR_STATIC) {
    addOdbcError(kStateGeneral, kMsgNeedsStaticCursor);
    return NxFailure;
  }
  if (m_state != BaseStmtExecuted && m_state != BaseStmtResultOpen) {
    addOdbcError(kStateInvalidCursorState);
    return NxFailure;
  }
  if (attribute == BASE_ATTR_XML_TYPE) {
    m_xmlDocumentType = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value));
    return NxSuccess;
  }
  return persistAsXML(value, stringLength);
}

NxStatus BaseStatement::persistAsXML(void* fileName, long length) {
  PersistWork work;
  // 1. The name, the writer, the columns and their schema, the row store, the value buffers.
  if (fileName != nullptr && length != 0) {
    const std::size_t n = length < 0 ? std::strlen(static_cast<const char*>(fileName))
                                     : static_cast<std::size_t>(length);
    work.name = ramAllocStr(static_cast<const char*>(fileName), n);
    if (work.name == nullptr) {
      addOdbcError(kStateMemory, XPstMsg::NoMemory);
      return NxFailure;
    }
  }
  if (xpstOpen(work.name, m_xmlDocumentType, &work.writer) != XPstSuccess) return NxFailure;

  const SQLSMALLINT visible =
      m_numResultCols > m_hiddenColumns ? m_numResultCols - m_hiddenColumns : 0;
  const auto count = static_cast<std::uint32_t>(visible);
  if (count > 0) {
    work.columns = static_cast<XPstColumn*>(ramAllocZ(sizeof(XPstColumn) * count));
    if (work.columns == nullptr) {
      addOdbcError(kStateMemory, XPstMsg::NoMemory);
      return NxFailure;
    }
    work.count = count;
  }
  const std::uint32_t limit = m_connection->m_staticCursorLongColBuffLen != 0
                                  ? m_connection->m_staticCursorLongColBuffLen
                                  : kDefaultLongColumnBytes;
  // The value buffer holds the longest value and a two-byte terminator; a converted text can be
  // longer than its source.
  const std::size_t valueRoom = static_cast<std::size_t>(limit) + 2;
  const std::size_t convertedRoom = baseTextOutputBound(BaseTextAnsi, BaseTextUtf8, valueRoom) +
                                    baseTextOutputBound(BaseTextUcs2, BaseTextUtf8, valueRoom) + 4;
  work.value = static_cast<unsigned char*>(ramAlloc(valueRoom));
  work.converted = static_cast<char*>(ramAlloc(convertedRoom));
  if (work.value == nullptr || work.converted == nullptr) {
    addOdbcError(kStateMemory, XPstMsg::NoMemory);
    return NxFailure;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const BaseRecord* record = m_ird->record(static_cast<SQLSMALLINT>(i + 1));
    XPstColumn& column = work.columns[i];
    column.number = static_cast<std::uint16_t>(i + 1);
    if (record == nullptr) continue;
    column.sqlType = record->m_type;
    const bool decimal = record->m_type == SQL_NUMERIC || record->m_type == SQL_DECIMAL;
    column.length = decimal ? 0 : record->m_length;
    column.precision = decimal ? record->m_precision : 0;
    column.scale = decimal ? record->m_scale : 0;
    column.nullable = record->m_nullable;
    column.isUnsigned = (record->m_flags & BaseRecFlags::Unsigned) != 0;
    // The name in UTF-8, as the document has it; a name that does not convert keeps its bytes,
    // whose invalid sequences the writer escapes.
    const char* utf8 = nullptr;
    std::size_t utf8Length = 0;
    const char* name = record->name();
    const std::uint32_t before = m_errorList.count();
    if (toUtf8(BaseTextAnsi, reinterpret_cast<const unsigned char*>(name), std::strlen(name),
               work.converted, convertedRoom, &utf8, &utf8Length) != NxSuccess) {
      while (m_errorList.count() > before) delete m_errorList.removeLastError();
      utf8 = name;
      utf8Length = std::strlen(name);
    }
    column.name = ramAllocStr(utf8, utf8Length);
    if (column.name == nullptr) {
      addOdbcError(kStateMemory, XPstMsg::NoMemory);
      return NxFailure;
    }
  }
  if (xpstWriteSchema(work.writer, work.columns, count) != XPstSuccess) return NxFailure;
  if (xpstTempCreate(&work.store) != XPstSuccess) return NxFailure;

  // 2. Where the cursor stands. The rows are read without the application's bound buffers and
  // status arrays: only the position changes, and it is set back at the end.
  const SQLULEN rememberedFirst = m_rowsetFirstRow;
  const SQLULEN rememberedRow = m_rowInRowset;
  const SQLULEN rememberedSize = m_rowsetSize;
  const std::uint32_t retrieve = m_stmtOptions.flags & BaseStmtOptions::RetrieveData;
  SQLUSMALLINT* statusArray = m_ird->m_arrayStatusPtr;
  const std::uint32_t odbc2Rows = m_flags1.load() & BaseStmtFlags1::Odbc2RowStatus;
  m_stmtOptions.flags &= ~BaseStmtOptions::RetrieveData;
  m_ird->m_arrayStatusPtr = nullptr;
  m_flags1.fetch_and(~BaseStmtFlags1::Odbc2RowStatus);

  // 3. Every row, every column in the writer's C type.
  const nxUnicodeInfo& modes = m_connection->m_unicodeInfo;
  const BaseTextForm wideForm = baseTextFormOfMode(modes.mode2);
  bool failed = false;
  bool fetched = false;
  std::uint64_t rows = 0;
  for (;;) {
    bool noData = false;
    const NxStatus status = fetchCore(fetched ? SQL_FETCH_NEXT : SQL_FETCH_FIRST, 0, 1,
                                      kCallerFetchScroll, nullptr, &noData);
    fetched = true;
    if (status != NxSuccess) {
      failed = true;
      break;
    }
    if (noData) break;
    if (rows == 0xFFFFFFFFu) {
      errPostMessage(TMP_MSG_STORE_FULL);
      failed = true;
      break;
    }
    ++rows;
    for (std::uint32_t i = 0; i < count && !failed; ++i) {
      const XPstColumn& column = work.columns[i];
      const SQLSMALLINT cType = mapSqlTypeToPersistCType(column.sqlType, column.isUnsigned);
      if (cType == 0) {
        // The schema refused such a column already.
        failed = true;
        break;
      }
      const bool text = cType == SQL_C_CHAR || cType == SQL_C_WCHAR;
      const std::size_t terminator =
          cType == SQL_C_CHAR ? 1 : (cType == SQL_C_WCHAR ? baseTextTerminatorSize(wideForm) : 0);
      SQLLEN indicator = 0;
      BaseOutString out(work.value, static_cast<SQLLEN>(valueRoom));
      out.m_lengthLen = &indicator;
      m_piece.reset();
      m_lastReadColumn = 0;
      if (baseGetData(static_cast<std::uint16_t>(i + 1), cType, &out) != NxSuccess) {
        failed = true;
        break;
      }
      if (indicator == SQL_NULL_DATA) {
        failed = xpstTempAdd(work.store, nullptr, -1) != XPstSuccess;
        continue;
      }
      std::size_t bytes = indicator >= 0 ? static_cast<std::size_t>(indicator) : valueRoom;
      if (text) {
        // A value cut to the buffer ends at its terminator.
        const std::size_t room = valueRoom - terminator;
        if (bytes > room)
          bytes =
              baseTerminatedTextBytes(cType == SQL_C_CHAR ? BaseTextAnsi : wideForm, work.value);
        if (bytes > room) bytes = room;
        const char* utf8 = nullptr;
        std::size_t utf8Length = 0;
        if (toUtf8(cType == SQL_C_CHAR ? BaseTextAnsi : wideForm, work.value, bytes, work.converted,
                   convertedRoom, &utf8, &utf8Length) != NxSuccess) {
          failed = true;
          break;
        }
        failed =
            xpstTempAdd(work.store, utf8, static_cast<std::int64_t>(utf8Length)) != XPstSuccess;
      } else {
        if (bytes > valueRoom) bytes = valueRoom;
        failed =
            xpstTempAdd(work.store, work.value, static_cast<std::int64_t>(bytes)) != XPstSuccess;
      }
    }
    if (failed) break;
  }
  m_piece.reset();
  m_lastReadColumn = 0;

  // 4. The document.
  if (!failed) {
    m_errorList.m_cursorRowCount = static_cast<SQLLEN>(rows);
    if (xpstWriteData(work.writer, work.store, static_cast<std::uint32_t>(rows)) != XPstSuccess) {
      failed = true;
    } else {
      XPstPersist* writer = work.writer;
      work.writer = nullptr;
      failed = xpstClose(writer) != XPstSuccess;
    }
  }

  // 5. The cursor goes back where it stood (before the first row, on its rowset, or after the
  // last row); the application's arrays and settings come back first.
  m_stmtOptions.flags |= retrieve;
  m_ird->m_arrayStatusPtr = statusArray;
  m_flags1.fetch_or(odbc2Rows);
  if (fetched) {
    m_stmtOptions.flags &= ~BaseStmtOptions::RetrieveData;
    m_ird->m_arrayStatusPtr = nullptr;
    bool noData = false;
    SQLLEN target = 0;
    SQLULEN size = 1;
    if (rememberedFirst == BASE_AFTER_LAST) {
      SQLULEN total = 0;
      if (getNumRowsCached(&total) != NxSuccess) failed = true;
      target = static_cast<SQLLEN>(total) + 1;
    } else if (rememberedFirst != 0) {
      target = static_cast<SQLLEN>(rememberedFirst);
      size = currentRowsetSize();
    }
    if (fetchCore(SQL_FETCH_ABSOLUTE, target, size, kCallerFetchScroll, nullptr, &noData) !=
        NxSuccess) {
      failed = true;
    }
    m_stmtOptions.flags |= retrieve;
    m_ird->m_arrayStatusPtr = statusArray;
    m_rowInRowset = rememberedFirst != 0 && rememberedFirst != BASE_AFTER_LAST ? rememberedRow : 0;
    m_rowsetSize = rememberedSize;
    m_piece.reset();
    m_lastReadColumn = 0;
  }
  return failed ? NxFailure : NxSuccess;
}

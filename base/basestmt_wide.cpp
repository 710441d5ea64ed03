// The statement's wide-character operations: each converts its arguments, runs the 8-bit
// operation of its twin inside a wide call bracket and converts the text results back
// (basewide.h).
#include "baseconn.h"
#include "basestmt.h"
#include "basewide.h"

namespace {

// The file name of a result written as XML, the one text statement attribute.
constexpr SQLINTEGER kAttrXmlFileName = 1053;
// The framework's own text column attribute besides the descriptor's text fields.
constexpr SQLUSMALLINT kColAttrOwnText = 1901;

// The name arguments of a catalog function, converted in argument order; the first failure
// stops.
template <std::size_t N>
NxStatus convertNames(BaseConnection& connection, BaseWideArgument (&names)[N],
                      const SQLWCHAR* const (&texts)[N], const SQLSMALLINT (&lengths)[N]) {
  // N is deduced from all three arrays, so a call whose names, texts and lengths differ in count
  // does not compile. After a failure the later names remain unconverted.
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i].convert16(texts[i], lengths[i], connection) != NxSuccess) return NxFailure;
  }
  return NxSuccess;
}

}  // namespace

// The wide bracket encloses the bracket that SQLGetStmtAttr opens for itself, so the two nest and
// the inner result code becomes the argument of the outer standardExit.
SQLRETURN BaseStatement::SQLGetStmtAttrW(SQLINTEGER attribute, SQLPOINTER value,
                                         SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
  if (standardEntrance(BASE_API_SQLGETSTMTATTR, 1) != NxSuccess) {
    return standardExit(SQL_ERROR, 1);
  }
  SQLRETURN rc;
  // Other attributes are numbers or pointers, the same in both forms, and go through without
  // conversion.
  if (attribute != kAttrXmlFileName) {
    rc = SQLGetStmtAttr(attribute, value, bufferLength, stringLength);
  } else {
    // The application's buffer is described here, while the 8-bit call writes to the work buffer
    // that the lambda receives. Lengths of this function count bytes, and its SQLINTEGER length
    // calls for the 32-bit limit.
    rc = baseWideTextResult(
        baseWideModes(*m_connection), {value, bufferLength, BaseWideBytes, true, BASE_WIDE_LIMIT32},
        stringLength, [&](SQLPOINTER work, SQLLEN room, SQLINTEGER* got) {
          return SQLGetStmtAttr(attribute, work, static_cast<SQLINTEGER>(room), got);
        });
  }
  return standardExit(rc, 1);
}

// Only the XML file name can need conversion. It is stored as 8-bit text by SQLSetStmtAttr,
// whichever path it takes.
SQLRETURN BaseStatement::SQLSetStmtAttrW(SQLINTEGER attribute, SQLPOINTER value,
                                         SQLINTEGER stringLength) {
  if (standardEntrance(BASE_API_SQLSETSTMTATTR, 1) != NxSuccess) {
    return standardExit(SQL_ERROR, 1);
  }
  SQLRETURN rc = SQL_ERROR;
  // A null value has no text to convert and is left for the 8-bit operation to deal with.
  if (attribute != kAttrXmlFileName || value == nullptr) {
    rc = SQLSetStmtAttr(attribute, value, stringLength);
  } else if (stringLength == SQL_IS_UINTEGER) {
    // Terminated 8-bit text, passed as it is.
    rc = SQLSetStmtAttr(attribute, value, SQL_NTS);
  } else {
    // The length counts bytes here, hence convertBytes and not convert. If the conversion fails,
    // rc keeps SQL_ERROR and the attribute is not touched.
    BaseWideArgument text;
    if (text.convertBytes(value, stringLength, *m_connection) == NxSuccess) {
      rc = SQLSetStmtAttr(attribute, text.text(), text.length());
    }
  }
  return standardExit(rc, 1);
}

SQLRETURN BaseStatement::SQLGetCursorNameW(SQLWCHAR* name, SQLSMALLINT bufferLength,
                                           SQLSMALLINT* nameLength) {
  if (standardEntrance(BASE_API_SQLGETCURSORNAME, 1) != NxSuccess) {
    return standardExit(SQL_ERROR, 1);
  }
  // The buffer length counts characters here, unlike in SQLGetStmtAttrW: for an array of 18
  // SQLWCHAR the application passes 18, not its size in bytes. The 16-bit limit matches the
  // SQLSMALLINT lengths.
  const SQLRETURN rc = baseWideTextResult(
      baseWideModes(*m_connection),
      {name, bufferLength, BaseWideCharacters, true, BASE_WIDE_LIMIT16}, nameLength,
      [&](SQLPOINTER work, SQLLEN room, SQLSMALLINT* got) {
        // The room offered is that of the work buffer, not the application's bufferLength, and its
        // length result goes to got for the conversion back.
        return SQLGetCursorName(static_cast<SQLCHAR*>(work), static_cast<SQLSMALLINT>(room), got);
      });
  return standardExit(rc, 1);
}

SQLRETURN BaseStatement::SQLSetCursorNameW(SQLWCHAR* name, SQLSMALLINT length) {
  if (standardEntrance(BASE_API_SQLSETCURSORNAME, 1) != NxSuccess) {
    return standardExit(SQL_ERROR, 1);
  }
  // Owns the converted name and must stay in scope until SQLSetCursorName has returned.
  BaseWideArgument text;
  SQLRETURN rc = SQL_ERROR;
  if (text.convert16(name, length, *m_connection) == NxSuccess) {
    // The 16-bit forms of conversion and length go together, because SQLSetCursorName takes an
    // SQLSMALLINT.
    rc = SQLSetCursorName(text.text(), text.length16());
  }
  return standardExit(rc, 1);
}

SQLRETURN BaseStatement::SQLPrepareW(SQLWCHAR* text, SQLINTEGER length) {
  if (standardEntrance(BASE_API_SQLPREPARE, 1) != NxSuccess) return standardExit(SQL_ERROR, 1);
  // Statement text has an SQLINTEGER length, so the plain convert and length are used in place of
  // the 16-bit forms that names take.
  BaseWideArgument statement;
  SQLRETURN rc = SQL_ERROR;
  if (statement.convert(text, length, *m_connection) == NxSuccess) {
    // Runs only on converted text. After a failed conversion nothing is prepared and rc is still
    // SQL_ERROR.
    rc = SQLPrepare(statement.text(), statement.length());
  }
  return standardExit(rc, 1);
}

SQLRETURN BaseStatement::SQLExecDirectW(SQLWCHAR* text, SQLINTEGER length) {
  if (standardEntrance(BASE_API_SQLEXECDIRECT, 1) != NxSuccess) return standardExit(SQL_ERROR, 1);
  BaseWideArgument statement;
  SQLRETURN rc = SQL_ERROR;
  // As in SQLPrepareW, the length passed on is that of the converted text; the application's count
  // of wide characters need not match it.
  if (statement.convert(text, length, *m_connection) == NxSuccess) {
    rc = SQLExecDirect(statement.text(), statement.length());
  }
  return standardExit(rc, 1);
}

SQLRETURN BaseStatement::SQLDescribeColW(SQLUSMALLINT column, SQLWCHAR* name,
                                         SQLSMALLINT bufferLength, SQLSMALLINT* nameLength,
                                         SQLSMALLINT* dataType, SQLULEN* columnSize,
                                         SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) {
  if (standardEntrance(BASE_API_SQLDESCRIBECOL, 1) != NxSuccess) {
    return standardExit(SQL_ERROR, 1);
  }
  // The column name is the only text among the results, so only name and nameLength go through the
  // conversion.
  const SQLRETURN rc = baseWideTextResult(
      baseWideModes(*m_connection),
      {name, bufferLength, BaseWideCharacters, true, BASE_WIDE_LIMIT16}, nameLength,
      [&](SQLPOINTER work, SQLLEN room, SQLSMALLINT* got) {
        // The type, size, digits and nullability pointers are the application's own and are filled
        // directly by the 8-bit call; only the name takes the detour through the work buffer.
        return SQLDescribeCol(column, static_cast<SQLCHAR*>(work), static_cast<SQLSMALLINT>(room),
                              got, dataType, columnSize, decimalDigits, nullable);
      });
  return standardExit(rc, 1);
}

// The field decides which output matters: a text field fills characterAttribute, others are
// answered without any text to convert.
SQLRETURN BaseStatement::SQLColAttributeW(SQLUSMALLINT column, SQLUSMALLINT field,
                                          SQLPOINTER characterAttribute, SQLSMALLINT bufferLength,
                                          SQLSMALLINT* stringLength, SQLLEN* numericAttribute) {
  if (standardEntrance(BASE_API_SQLCOLATTRIBUTE, 1) != NxSuccess) {
    return standardExit(SQL_ERROR, 1);
  }
  SQLRETURN rc;
  // Both tests are needed, since the framework's own text attribute is not among the descriptor's
  // text fields. A text field missing from this condition would reach a wide application as 8-bit
  // text.
  if (!baseIsTextDescField(static_cast<SQLSMALLINT>(field)) && field != kColAttrOwnText) {
    rc = SQLColAttribute(column, field, characterAttribute, bufferLength, stringLength,
                         numericAttribute);
  } else {
    // ODBC counts this buffer in bytes, though SQLDescribeColW counts characters: with a two-byte
    // SQLWCHAR, an array of 64 is announced as 128.
    rc = baseWideTextResult(
        baseWideModes(*m_connection),
        {characterAttribute, bufferLength, BaseWideBytes, true, BASE_WIDE_LIMIT16}, stringLength,
        [&](SQLPOINTER work, SQLLEN room, SQLSMALLINT* got) {
          return SQLColAttribute(column, field, work, static_cast<SQLSMALLINT>(room), got,
                                 numericAttribute);
        });
  }
  return standardExit(rc, 1);
}

SQLRETURN BaseStatement::SQLTablesW(SQLWCHAR* catalog, SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                    SQLSMALLINT schemaLength, SQLWCHAR* table,
                                    SQLSMALLINT tableLength, SQLWCHAR* types,
                                    SQLSMALLINT typesLength) {
  if (standardEntrance(BASE_API_SQLTABLES, 1) != NxSuccess) return standardExit(SQL_ERROR, 1);
  // Holds the converted names in argument order, 0 for the catalog to 3 for the table types; the
  // array has to outlive the SQLTables call that reads from it.
  BaseWideArgument n[4];
  SQLRETURN rc = SQL_ERROR;
  // The texts and lengths are paired by position, so both lists must keep the same order. One
  // failed name is enough to leave rc at SQL_ERROR without running the catalog function.
  if (convertNames(*m_connection, n, {catalog, schema, table, types},
                   {catalogLength, schemaLength, tableLength, typesLength}) == NxSuccess) {
    // Each length is taken from the converted name, as the number of units may change with the
    // conversion.
    rc = SQLTables(n[0].text(), n[0].length16(), n[1].text(), n[1].length16(), n[2].text(),
                   n[2].length16(), n[3].text(), n[3].length16());
  }
  return standardExit(rc, 1);
}

// Follows the same path as SQLTablesW, with the column name in the fourth place instead of the
// table types.
SQLRETURN BaseStatement::SQLColumnsW(SQLWCHAR* catalog, SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                     SQLSMALLINT schemaLength, SQLWCHAR* table,
                                     SQLSMALLINT tableLength, SQLWCHAR* column,
                                     SQLSMALLINT columnLength) {
  if (standardEntrance(BASE_API_SQLCOLUMNS, 1) != NxSuccess) return standardExit(SQL_ERROR, 1);
  BaseWideArgument n[4];
  SQLRETURN rc = SQL_ERROR;
  if (convertNames(*m_connection, n, {catalog, schema, table, column},
                   {catalogLength, schemaLength, tableLength, columnLength}) == NxSuccess) {
    // The order of the pairs must match the parameters of SQLColumns; as the four have the same
    // types, the compiler would not notice two that are swapped.
    rc = SQLColumns(n[0].text(), n[0].length16(), n[1].text(), n[1].length16(), n[2].text(),
                    n[2].length16(), n[3].text(), n[3].length16());
  }
  return standardExit(rc, 1);
}

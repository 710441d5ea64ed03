// The statement's wide-character operations: each converts its arguments, runs the 8-bit
// operation of its twin inside a wide call bracket and converts the text results back
// (basewide.h).
#include "connection/baseconn.h"
#include "statement/basestmt.h"
#include "wide/basewide.h"

namespace {

// The file name of a result written as XML, the one text statement attribute.
constexpr SQLINTEGER kAttrXmlFileName = 1053;
// The framework's own text column attribute besides the descriptor's text fields.
constexpr SQLUSMALLINT kColAttrOwnText = 1901;

// A catalog function's wide form: the entrance of `functionId` with the wide-call flag, the
// name arguments converted in argument order (the first failure stops the call before the
// 8-bit operation runs), then `call` with the converted names (null where a name is null).
// The 8-bit operation of a call that answers SQL_STILL_EXECUTING keeps pointers to its names
// and resumes with them, ignoring the names of the calls that resume it: the copies stay on the
// statement while its operation is pending, and a resumed call is handed them again.
template <std::size_t N, typename Call>
SQLRETURN wideCatalogCall(BaseStatement& statement, std::uint16_t functionId,
                          const SQLWCHAR* const (&texts)[N], const SQLSMALLINT (&lengths)[N],
                          Call&& call) {
  static_assert(N <= BASE_WIDE_CATALOG_NAMES);
  if (statement.standardEntrance(functionId, 1) != NxSuccess) {
    return statement.standardExit(SQL_ERROR, 1);
  }
  BaseWideArgument* const kept = statement.m_pendingWideNames;
  const bool resumed = statement.isOperationPending();
  BaseWideArgument fresh[N];
  bool converted = true;
  if (!resumed) {
    for (std::size_t i = 0; i < BASE_WIDE_CATALOG_NAMES; ++i) kept[i].release();
    for (std::size_t i = 0; i < N && converted; ++i) {
      converted = fresh[i].convert16(texts[i], lengths[i], *statement.m_connection) == NxSuccess;
    }
  }
  SQLRETURN rc = SQL_ERROR;
  if (converted) rc = call(resumed ? kept : fresh);
  if (!statement.isOperationPending()) {
    for (std::size_t i = 0; i < BASE_WIDE_CATALOG_NAMES; ++i) kept[i].release();
  } else if (!resumed) {
    for (std::size_t i = 0; i < N; ++i) fresh[i].swap(kept[i]);
  }
  return statement.standardExit(rc, 1);
}

}  // namespace

SQLRETURN BaseStatement::SQLGetStmtAttrW(SQLINTEGER attribute, SQLPOINTER value,
                                         SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
  if (standardEntrance(BASE_API_SQLGETSTMTATTR, 1) != NxSuccess) {
    return standardExit(SQL_ERROR, 1);
  }
  SQLRETURN rc;
  if (attribute != kAttrXmlFileName) {
    rc = SQLGetStmtAttr(attribute, value, bufferLength, stringLength);
  } else {
    rc = baseWideTextResult(
        baseWideModes(*m_connection), {value, bufferLength, BaseWideBytes, true, BASE_WIDE_LIMIT32},
        stringLength, [&](SQLPOINTER work, SQLLEN room, SQLINTEGER* got) {
          return SQLGetStmtAttr(attribute, work, static_cast<SQLINTEGER>(room), got);
        });
  }
  return standardExit(rc, 1);
}

SQLRETURN BaseStatement::SQLSetStmtAttrW(SQLINTEGER attribute, SQLPOINTER value,
                                         SQLINTEGER stringLength) {
  if (standardEntrance(BASE_API_SQLSETSTMTATTR, 1) != NxSuccess) {
    return standardExit(SQL_ERROR, 1);
  }
  SQLRETURN rc = SQL_ERROR;
  if (attribute != kAttrXmlFileName || value == nullptr) {
    rc = SQLSetStmtAttr(attribute, value, stringLength);
  } else if (stringLength == SQL_IS_UINTEGER) {
    // Terminated 8-bit text, passed as it is.
    rc = SQLSetStmtAttr(attribute, value, SQL_NTS);
  } else {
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
  const SQLRETURN rc = baseWideTextResult(
      baseWideModes(*m_connection),
      {name, bufferLength, BaseWideCharacters, true, BASE_WIDE_LIMIT16}, nameLength,
      [&](SQLPOINTER work, SQLLEN room, SQLSMALLINT* got) {
        return SQLGetCursorName(static_cast<SQLCHAR*>(work), static_cast<SQLSMALLINT>(room), got);
      });
  return standardExit(rc, 1);
}

SQLRETURN BaseStatement::SQLSetCursorNameW(SQLWCHAR* name, SQLSMALLINT length) {
  if (standardEntrance(BASE_API_SQLSETCURSORNAME, 1) != NxSuccess) {
    return standardExit(SQL_ERROR, 1);
  }
  BaseWideArgument text;
  SQLRETURN rc = SQL_ERROR;
  if (text.convert16(name, length, *m_connection) == NxSuccess) {
    rc = SQLSetCursorName(text.text(), text.length16());
  }
  return standardExit(rc, 1);
}

SQLRETURN BaseStatement::SQLPrepareW(SQLWCHAR* text, SQLINTEGER length) {
  if (standardEntrance(BASE_API_SQLPREPARE, 1) != NxSuccess) return standardExit(SQL_ERROR, 1);
  BaseWideArgument statement;
  SQLRETURN rc = SQL_ERROR;
  if (statement.convert(text, length, *m_connection) == NxSuccess) {
    rc = SQLPrepare(statement.text(), statement.length());
  }
  return standardExit(rc, 1);
}

SQLRETURN BaseStatement::SQLExecDirectW(SQLWCHAR* text, SQLINTEGER length) {
  if (standardEntrance(BASE_API_SQLEXECDIRECT, 1) != NxSuccess) return standardExit(SQL_ERROR, 1);
  BaseWideArgument statement;
  SQLRETURN rc = SQL_ERROR;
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
  const SQLRETURN rc = baseWideTextResult(
      baseWideModes(*m_connection),
      {name, bufferLength, BaseWideCharacters, true, BASE_WIDE_LIMIT16}, nameLength,
      [&](SQLPOINTER work, SQLLEN room, SQLSMALLINT* got) {
        return SQLDescribeCol(column, static_cast<SQLCHAR*>(work), static_cast<SQLSMALLINT>(room),
                              got, dataType, columnSize, decimalDigits, nullable);
      });
  return standardExit(rc, 1);
}

SQLRETURN BaseStatement::SQLColAttributeW(SQLUSMALLINT column, SQLUSMALLINT field,
                                          SQLPOINTER characterAttribute, SQLSMALLINT bufferLength,
                                          SQLSMALLINT* stringLength, SQLLEN* numericAttribute) {
  if (standardEntrance(BASE_API_SQLCOLATTRIBUTE, 1) != NxSuccess) {
    return standardExit(SQL_ERROR, 1);
  }
  SQLRETURN rc;
  if (!baseIsTextDescField(static_cast<SQLSMALLINT>(field)) && field != kColAttrOwnText) {
    rc = SQLColAttribute(column, field, characterAttribute, bufferLength, stringLength,
                         numericAttribute);
  } else {
    // A describe still executing answers before a work buffer is handed over: the 8-bit
    // operation would resume with pointers into the buffers of this call, which it frees.
    SQLSMALLINT visible = 0;
    if (getNumResultCols(&visible) != NxSuccess) return standardExit(SQL_ERROR, 1);
    if (isOperationPending()) return standardExit(SQL_STILL_EXECUTING, 1);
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
  return wideCatalogCall(
      *this, BASE_API_SQLTABLES, {catalog, schema, table, types},
      {catalogLength, schemaLength, tableLength, typesLength}, [&](const BaseWideArgument* n) {
        return SQLTables(n[0].text(), n[0].length16(), n[1].text(), n[1].length16(), n[2].text(),
                         n[2].length16(), n[3].text(), n[3].length16());
      });
}

SQLRETURN BaseStatement::SQLColumnsW(SQLWCHAR* catalog, SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                     SQLSMALLINT schemaLength, SQLWCHAR* table,
                                     SQLSMALLINT tableLength, SQLWCHAR* column,
                                     SQLSMALLINT columnLength) {
  return wideCatalogCall(
      *this, BASE_API_SQLCOLUMNS, {catalog, schema, table, column},
      {catalogLength, schemaLength, tableLength, columnLength}, [&](const BaseWideArgument* n) {
        return SQLColumns(n[0].text(), n[0].length16(), n[1].text(), n[1].length16(), n[2].text(),
                          n[2].length16(), n[3].text(), n[3].length16());
      });
}

SQLRETURN BaseStatement::SQLPrimaryKeysW(SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                         SQLWCHAR* schema, SQLSMALLINT schemaLength,
                                         SQLWCHAR* table, SQLSMALLINT tableLength) {
  return wideCatalogCall(*this, BASE_API_SQLPRIMARYKEYS, {catalog, schema, table},
                         {catalogLength, schemaLength, tableLength},
                         [&](const BaseWideArgument* n) {
                           return SQLPrimaryKeys(n[0].text(), n[0].length16(), n[1].text(),
                                                 n[1].length16(), n[2].text(), n[2].length16());
                         });
}

SQLRETURN BaseStatement::SQLForeignKeysW(SQLWCHAR* pkCatalog, SQLSMALLINT pkCatalogLength,
                                         SQLWCHAR* pkSchema, SQLSMALLINT pkSchemaLength,
                                         SQLWCHAR* pkTable, SQLSMALLINT pkTableLength,
                                         SQLWCHAR* fkCatalog, SQLSMALLINT fkCatalogLength,
                                         SQLWCHAR* fkSchema, SQLSMALLINT fkSchemaLength,
                                         SQLWCHAR* fkTable, SQLSMALLINT fkTableLength) {
  return wideCatalogCall(
      *this, BASE_API_SQLFOREIGNKEYS, {pkCatalog, pkSchema, pkTable, fkCatalog, fkSchema, fkTable},
      {pkCatalogLength, pkSchemaLength, pkTableLength, fkCatalogLength, fkSchemaLength,
       fkTableLength},
      [&](const BaseWideArgument* n) {
        return SQLForeignKeys(n[0].text(), n[0].length16(), n[1].text(), n[1].length16(),
                              n[2].text(), n[2].length16(), n[3].text(), n[3].length16(),
                              n[4].text(), n[4].length16(), n[5].text(), n[5].length16());
      });
}

SQLRETURN BaseStatement::SQLTablePrivilegesW(SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                             SQLWCHAR* schema, SQLSMALLINT schemaLength,
                                             SQLWCHAR* table, SQLSMALLINT tableLength) {
  return wideCatalogCall(*this, BASE_API_SQLTABLEPRIVILEGES, {catalog, schema, table},
                         {catalogLength, schemaLength, tableLength},
                         [&](const BaseWideArgument* n) {
                           return SQLTablePrivileges(n[0].text(), n[0].length16(), n[1].text(),
                                                     n[1].length16(), n[2].text(), n[2].length16());
                         });
}

SQLRETURN BaseStatement::SQLColumnPrivilegesW(SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                              SQLWCHAR* schema, SQLSMALLINT schemaLength,
                                              SQLWCHAR* table, SQLSMALLINT tableLength,
                                              SQLWCHAR* column, SQLSMALLINT columnLength) {
  return wideCatalogCall(
      *this, BASE_API_SQLCOLUMNPRIVILEGES, {catalog, schema, table, column},
      {catalogLength, schemaLength, tableLength, columnLength}, [&](const BaseWideArgument* n) {
        return SQLColumnPrivileges(n[0].text(), n[0].length16(), n[1].text(), n[1].length16(),
                                   n[2].text(), n[2].length16(), n[3].text(), n[3].length16());
      });
}

SQLRETURN BaseStatement::SQLProceduresW(SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                        SQLWCHAR* schema, SQLSMALLINT schemaLength,
                                        SQLWCHAR* procedure, SQLSMALLINT procedureLength) {
  return wideCatalogCall(*this, BASE_API_SQLPROCEDURES, {catalog, schema, procedure},
                         {catalogLength, schemaLength, procedureLength},
                         [&](const BaseWideArgument* n) {
                           return SQLProcedures(n[0].text(), n[0].length16(), n[1].text(),
                                                n[1].length16(), n[2].text(), n[2].length16());
                         });
}

SQLRETURN BaseStatement::SQLProcedureColumnsW(SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                              SQLWCHAR* schema, SQLSMALLINT schemaLength,
                                              SQLWCHAR* procedure, SQLSMALLINT procedureLength,
                                              SQLWCHAR* column, SQLSMALLINT columnLength) {
  return wideCatalogCall(
      *this, BASE_API_SQLPROCEDURECOLUMNS, {catalog, schema, procedure, column},
      {catalogLength, schemaLength, procedureLength, columnLength}, [&](const BaseWideArgument* n) {
        return SQLProcedureColumns(n[0].text(), n[0].length16(), n[1].text(), n[1].length16(),
                                   n[2].text(), n[2].length16(), n[3].text(), n[3].length16());
      });
}

SQLRETURN BaseStatement::SQLStatisticsW(SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                        SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                        SQLSMALLINT tableLength, SQLUSMALLINT unique,
                                        SQLUSMALLINT accuracy) {
  return wideCatalogCall(
      *this, BASE_API_SQLSTATISTICS, {catalog, schema, table},
      {catalogLength, schemaLength, tableLength}, [&](const BaseWideArgument* n) {
        return SQLStatistics(n[0].text(), n[0].length16(), n[1].text(), n[1].length16(),
                             n[2].text(), n[2].length16(), unique, accuracy);
      });
}

SQLRETURN BaseStatement::SQLSpecialColumnsW(SQLUSMALLINT identifierType, SQLWCHAR* catalog,
                                            SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                            SQLSMALLINT schemaLength, SQLWCHAR* table,
                                            SQLSMALLINT tableLength, SQLUSMALLINT scope,
                                            SQLUSMALLINT nullable) {
  return wideCatalogCall(
      *this, BASE_API_SQLSPECIALCOLUMNS, {catalog, schema, table},
      {catalogLength, schemaLength, tableLength}, [&](const BaseWideArgument* n) {
        return SQLSpecialColumns(identifierType, n[0].text(), n[0].length16(), n[1].text(),
                                 n[1].length16(), n[2].text(), n[2].length16(), scope, nullable);
      });
}

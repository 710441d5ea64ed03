// The column reader of every catalog result of the Oracle statement: the select-list values
// of the current dictionary row, and the ODBC result columns computed from them.
#include <cstring>

#include "catalog/basecatalog_columns.h"
#include "catalog/basecatalog_keys.h"
#include "catalog/basecatalog_privileges.h"
#include "catalog/basecatalog_procedures.h"
#include "catalog/basecatalog_statistics.h"
#include "catalog/basecatalog_tables.h"
#include "connection/baseconn.h"
#include "convert/basestr.h"
#include "errors/err.h"
#include "text/nxparams.h"
#include "or8catalog_values.h"
#include "or8conn.h"
#include "or8stmt.h"
#include "or8values.h"

namespace {

// Turns a fetched dictionary row into the ODBC columns an application asks for. getCatalogData
// collects what the catalog call was given (catalog argument, tables mode, procedure argument
// state), hands it with a StatementRow to or8CatalogValue, and converts the answer to the
// requested C type according to its kind. StatementRow in turn reads the select-list values
// through getInternalColumn, which looks into the buffers of the statement's IRD records. The
// result depends on m_catalogInfo and on the row those buffers currently hold.
constexpr std::uint16_t STATE_GENERAL_ERROR = 60;

// The statement's current dictionary row, for the value mapping.
class StatementRow : public Or8CatalogRow {
 public:
  // Keeps a reference only, so the row must not outlive the statement; getCatalogData builds one
  // on its stack for each call.
  explicit StatementRow(Or8Statement& statement) : m_statement(statement) {}
  Or8RowValue column(std::uint16_t column) const override {
    Or8RowValue value;
    // Columns count from 1. NOT_DESCRIBED is a marker and not a count, so it is tested by itself;
    // in all three cases the caller gets a default Or8RowValue.
    if (column == 0 || column > m_statement.definedColumnCount ||
        m_statement.definedColumnCount == Or8Statement::NOT_DESCRIBED) {
      return value;
    }
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    // On a null value getInternalColumn leaves the pointer null and the length 0, so data may be
    // used only after null has been checked.
    value.null = m_statement.getInternalColumn(column, &data, &length) != 0;
    value.data = reinterpret_cast<const char*>(data);
    value.length = length;
    // Without a record the value is already null from the call above; the test here only keeps
    // externalType from being read through a null pointer.
    const Or8IRDRecord* record = m_statement.ird()->column(static_cast<SQLSMALLINT>(column));
    value.integer = record != nullptr && record->externalType == Or8Type::Integer;
    return value;
  }

 private:
  Or8Statement& m_statement;
};

// The catalog value of an argument: the argument when given and not "%", else "".
const char* catalogValueOf(const char* catalog) {
  // The null test must come first, since strcmp needs a string. Only the exact text "%" is
  // dropped: "SALES%" comes back unchanged. The result borrows the argument's memory or is a
  // literal, so nobody frees it.
  return catalog == nullptr || std::strcmp(catalog, "%") == 0 ? "" : catalog;
}

}  // namespace

const char* Or8Statement::catalogValue() const {
  const BaseCatalogInfo* head = m_catalogInfo;
  if (head == nullptr) return "";
  // m_kind tells which structure the head really belongs to. The casts are unchecked, so a new
  // case must pair the kind with its own type.
  switch (head->m_kind) {
    case BaseCatalogTables:
      return catalogValueOf(static_cast<const BaseTablesInfo*>(head)->m_catalog);
    case BaseCatalogColumns:
      return catalogValueOf(static_cast<const BaseColumnsInfo*>(head)->m_catalog);
    case BaseCatalogStatistics:
      return catalogValueOf(static_cast<const BaseStatisticsInfo*>(head)->m_catalog);
    case BaseCatalogSpecialColumns:
      return catalogValueOf(static_cast<const BaseSpecialColumnsInfo*>(head)->m_catalog);
    case BaseCatalogPrimaryKeys:
      return catalogValueOf(static_cast<const BasePrimaryKeysInfo*>(head)->m_catalog);
    case BaseCatalogForeignKeys:
      // Both catalog columns show the primary-key table's catalog.
      return catalogValueOf(static_cast<const BaseForeignKeysInfo*>(head)->m_pkCatalog);
    case BaseCatalogColumnPrivileges:
      return catalogValueOf(static_cast<const BaseColumnPrivilegesInfo*>(head)->m_catalog);
    case BaseCatalogTablePrivileges:
      return catalogValueOf(static_cast<const BaseTablePrivilegesInfo*>(head)->m_catalog);
    case BaseCatalogProcedures:
      return catalogValueOf(static_cast<const BaseProceduresInfo*>(head)->m_catalog);
    case BaseCatalogProcedureColumns:
      return catalogValueOf(static_cast<const BaseProcedureColumnsInfo*>(head)->m_catalog);
    default:
      return "";
  }
}

// Returns 0 with a value and 1 for null. The pointer is borrowed from the record's current buffer,
// and the length falls back to elementSize when the record keeps no return length.
std::int16_t Or8Statement::getInternalColumn(std::uint16_t column, const std::uint8_t** data,
                                             std::uint32_t* length) {
  *data = nullptr;
  *length = 0;
  const Or8IRDRecord* record = ird()->column(static_cast<SQLSMALLINT>(column));
  if (record == nullptr || record->currentValue == nullptr) return 1;
  // Only -1 means null here; any other indicator lets the data through.
  if (record->currentIndicator != nullptr && *record->currentIndicator == -1) return 1;
  *data = record->currentValue;
  *length =
      record->currentReturnLength != nullptr ? *record->currentReturnLength : record->elementSize;
  return 0;
}

NxStatus Or8Statement::getCatalogData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) {
  if (m_catalogInfo == nullptr) {
    addOdbcError(STATE_GENERAL_ERROR);
    return NxFailure;
  }
  Or8CatalogFacts facts;
  facts.catalog = catalogValue();
  facts.odbc2 = isOdbc2();
  // m_mode exists only in BaseTablesInfo, so the cast has to stay behind this test; other kinds
  // keep the default mode.
  if (m_catalogInfo->m_kind == BaseCatalogTables) {
    facts.tablesMode = static_cast<const BaseTablesInfo*>(m_catalogInfo)->m_mode;
  }
  facts.types = typeContext();
  // executeProcCols creates this state. The argument, its procedure name and its position come
  // from there, not from the dictionary row.
  if (procColsState != nullptr) {
    facts.argument = procColsState->current;
    facts.procedureName = procColsState->procedureName;
    facts.position = procColsState->position;
  }
  const StatementRow row(*this);
  const Or8CatalogValue value = or8CatalogValue(m_catalogInfo->m_kind, column, row, facts);
  switch (value.kind) {
    case Or8CatalogValue::Text: {
      // Names read from the dictionary are in the server's set.
      Or8InternalValue text{IT_TEXT, value.text, static_cast<SQLLEN>(value.length)};
      serverTextSource = nullptr;
      // The conversion may change text in place, so its value, length and type are read only
      // afterwards.
      if (serverTextAsUtf8(&text) != NxSuccess) return NxFailure;
      return convertInternalToC(column, cType, out, text.value, text.length, text.type,
                                text.type == IT_UTF8);
    }
    case Or8CatalogValue::Int16:
    case Or8CatalogValue::UInt16: {
      // Both kinds share the same 16 bits and the type tag decides how they are read: 65535 is
      // stored as -1, and IT_UINT16 makes it 65535 again.
      const auto number = static_cast<std::int16_t>(value.number);
      return convertInternalToC(column, cType, out, &number, sizeof number,
                                value.kind == Or8CatalogValue::Int16 ? IT_SINT16 : IT_UINT16,
                                false);
    }
    case Or8CatalogValue::Int32:
    case Or8CatalogValue::UInt32:
      return convertInternalToC(column, cType, out, &value.number, sizeof value.number,
                                value.kind == Or8CatalogValue::Int32 ? IT_SINT32 : IT_UINT32,
                                false);
    case Or8CatalogValue::Overloads: {
      // Zeroed so that the format is a terminated string whatever the resource lookup writes.
      char format[ERR_MESSAGE_BUFFER] = {};
      connection()->getDriverResourceStr(OR8_MSG_OVERLOADS, format, sizeof format);
      NxParamString remarks;
      if (remarks.initialize(format) != NxSuccess ||
          remarks.setParam(static_cast<std::uint32_t>(value.number)) != NxSuccess) {
        NxErrorKeeper::addMemoryError();
        return NxFailure;
      }
      return convertInternalToC(column, cType, out, remarks.cText(), remarks.length(), IT_TEXT,
                                false);
    }
    default:
      // Kinds without a case above end as null. The argument follows the character width of the
      // target, 2 for SQL_C_WCHAR and 1 otherwise.
      return out->setNull(cType == SQL_C_WCHAR ? 2 : 1);
  }
}

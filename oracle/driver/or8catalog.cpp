// The catalog hooks of the Oracle statement: the DBA-view probe, the query runner, the result
// shape of each dictionary query and the table-level functions (SQLTables, SQLColumns,
// SQLStatistics, SQLSpecialColumns, SQLPrimaryKeys, SQLForeignKeys).
#include <cstring>

#include "catalog/basecatalog_columns.h"
#include "catalog/basecatalog_keys.h"
#include "catalog/basecatalog_statistics.h"
#include "catalog/basecatalog_tables.h"
#include "connection/baseconn.h"
#include "text/but.h"
#include "errors/err.h"
#include "or8catalog_text.h"
#include "or8conn.h"
#include "or8stmt.h"
#include "ttc_statement.h"

namespace {

// State indexes of a general error and of HYC00, and the driver's message for a refused link
// name.
constexpr std::uint16_t STATE_GENERAL_ERROR = 60;
constexpr std::uint16_t STATE_NOT_CAPABLE = 102;
constexpr std::uint16_t MSG_BAD_LINK_NAME = 1230;

// In these shape tables the position of an entry matters: declareShape gives entry i to result
// column i + 1. An entry that is added, removed or moved must therefore go together with the same
// change in the select list of the query it describes.
constexpr Or8ShapeColumn TABLES_SHAPE[] = {{Or8Type::Varchar2, 30},
                                           {Or8Type::Varchar2, 30},
                                           {Or8Type::Varchar2, 20},
                                           {Or8Type::Varchar2, 254}};
// Serves two modes of executeTables, the schema list and the catalog list, since both return a
// single name column.
constexpr Or8ShapeColumn NAME_SHAPE[] = {{Or8Type::Varchar2, 30}};
constexpr Or8ShapeColumn COLUMNS_SHAPE[] = {
    {Or8Type::Varchar2, 30},   {Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 30},
    {Or8Type::Varchar2, 20},   {Or8Type::Integer, 4},   {Or8Type::Integer, 4},
    {Or8Type::Integer, 4},     {Or8Type::Char, 1},      {Or8Type::Varchar2, 254},
    {Or8Type::Varchar2, 4000}, {Or8Type::Integer, 4}};
constexpr Or8ShapeColumn STATISTICS_SHAPE[] = {{Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 30},
                                               {Or8Type::Char, 1},      {Or8Type::Varchar2, 30},
                                               {Or8Type::Varchar2, 30}, {Or8Type::Integer, 4},
                                               {Or8Type::Integer, 4},   {Or8Type::Varchar2, 30}};
constexpr Or8ShapeColumn PRIMARY_SHAPE[] = {{Or8Type::Varchar2, 30},
                                            {Or8Type::Varchar2, 30},
                                            {Or8Type::Varchar2, 30},
                                            {Or8Type::Integer, 4},
                                            {Or8Type::Varchar2, 30}};
constexpr Or8ShapeColumn FOREIGN_SHAPE[] = {{Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 30},
                                            {Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 30},
                                            {Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 30},
                                            {Or8Type::Integer, 4},   {Or8Type::Varchar2, 30},
                                            {Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 30}};

// SQLStatistics' query, with or without the table's own row.
template <bool IndexRowsOnly>
NxStatus statisticsQuery(NxString* out, const Or8CatalogContext& context,
                         const BaseCatalogInfo* info) {
  // The builder signature has no room for the rows-only flag, so it is a template argument. The
  // cast holds because executeStatistics alone hands out this builder, while m_catalogInfo is a
  // BaseStatisticsInfo.
  const auto* head = static_cast<const BaseStatisticsInfo*>(info);
  return or8StatisticsQuery(out, context, head->m_schema, head->m_table,
                            head->m_unique == SQL_INDEX_UNIQUE, IndexRowsOnly);
}

}  // namespace

// Gathers what the query builders need to know about the connection. The link and dba values come
// out of startCatalogQuery, so that call has to succeed first.
Or8CatalogContext Or8Statement::catalogContext(const NxString& link, bool dba) const {
  const Or8Connection* conn = connection();
  Or8CatalogContext context;
  context.dba = dba;
  // An empty NxString may have no text at all; the builders then get an empty string in place of a
  // null pointer.
  context.link = link.text() != nullptr ? link.text() : "";
  context.remarks = conn->m_catalogOptions != 0;
  context.user = conn->m_userId;
  context.ignoreDbaPrivileges = (conn->m_optionFlags & Or8Option::IgnoreDbaPrivileges) != 0;
  context.useCurrentSchema = (conn->m_optionFlags & Or8Option::UseCurrentSchema) != 0;
  context.below73 = conn->serverBelow("7.3");
  return context;
}

// Turns the catalog name into a link suffix and then finds out whether the DBA views can be read
// through that link. The order matters, because the answer for a remote database may differ from
// the local one. The two failures of appendDbLink are recorded here, so a caller just passes the
// failure on.
NxStatus Or8Statement::startCatalogQuery(const char* catalog, NxString* link, bool* dba) {
  bool refused = false;
  const bool metadataId = (m_stmtOptions.flags & BaseStmtOptions::MetadataId) != 0;
  // The refused flag separates a catalog name that cannot serve as a link from a lack of memory;
  // both come back as the same failure status.
  if (appendDbLink(link, catalog, metadataId, &refused) != NxSuccess) {
    if (refused) {
      addOdbcError(STATE_GENERAL_ERROR, MSG_BAD_LINK_NAME) << catalog;
    } else {
      NxErrorKeeper::addMemoryError();
    }
    return NxFailure;
  }
  std::uint8_t answer[2] = {0, 0};
  // An empty link is passed as null, which makes the probe a local one that may be answered from
  // the connection's flags.
  if (probeDbaViews(link->length() != 0 ? link->text() : nullptr, answer) != NxSuccess) {
    return NxFailure;
  }
  *dba = answer[0] != 0;
  return NxSuccess;
}

// Runs a query whose failure is an answer and not an error. The return value fails only when the
// connection is dead; otherwise *described tells whether the query was accepted, and the errors of
// a rejected one are taken off the list again.
NxStatus Or8Statement::describeQuietly(const char* text, bool* described) {
  *described = false;
  NxErrorList* list = NxErrorKeeper::currentList();
  // The count marks where this query's own errors begin. With 2 entries before and 4 after, the
  // loop below removes at most the last two, and what the application already had stays.
  const std::uint32_t before = list != nullptr ? list->count() : 0;
  TTCStatement* cursor = nullptr;
  if (connection()->executeInternalSql(&cursor, text, 0, 0) == NxSuccess) {
    *described = true;
    return NxSuccess;
  }
  // A lost server is a failure of the call, whatever the query.
  if (connection()->isConnectionDead()) return NxFailure;
  // Stops early once the list holds no errors, so that remaining warnings are kept.
  while (list != nullptr && list->count() > before) {
    const ErrorsMix mix = list->getErrorsMix();
    if (mix != ErrorsMixErrors && mix != ErrorsMixBoth) break;
    NxErrorKeeper::clearLastError();
  }
  return NxSuccess;
}

// Sets result[0] to 1 when the DBA views are readable. The local answer is kept in two connection
// flags: DictionaryProbeDue says that a probe is still needed, DbaViewsReadable holds the last
// outcome. An answer for a link is never stored, so each catalog call through a link probes again.
NxStatus Or8Statement::probeDbaViews(const char* link, std::uint8_t result[2]) {
  Or8Connection* conn = connection();
  result[0] = 0;
  result[1] = 0;
  const bool linked = link != nullptr && *link != '\0';
  if (!linked && (conn->m_optionFlags & Or8Option::DictionaryProbeDue) == 0) {
    result[0] = (conn->m_optionFlags & Or8Option::DbaViewsReadable) != 0 ? 1 : 0;
    return NxSuccess;
  }
  NxString text;
  if (or8DbaProbeQuery(&text, linked ? link : "") != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  // The views cannot be read when the query fails: its errors are no failure of the catalog
  // function.
  bool readable = false;
  // A dead connection leaves before the flags change, so the local probe remains due and no false
  // "not readable" is remembered.
  if (describeQuietly(text.text(), &readable) != NxSuccess) return NxFailure;
  result[0] = readable ? 1 : 0;
  if (!linked) {
    // Both outcomes end the due state; a refusal is remembered just like a success, and later
    // local calls send no probe.
    conn->m_optionFlags &= ~Or8Option::DictionaryProbeDue;
    if (result[0] != 0) {
      conn->m_optionFlags |= Or8Option::DbaViewsReadable;
    } else {
      conn->m_optionFlags &= ~Or8Option::DbaViewsReadable;
    }
  }
  return NxSuccess;
}

// Fills the row descriptor from a fixed shape, so the column types and sizes are those of the
// table and not taken from a describe of the query.
NxStatus Or8Statement::declareShape(const Or8ShapeColumn* shape, std::uint16_t count) {
  Or8IRD* descriptor = ird();
  const std::int16_t charset = static_cast<std::int16_t>(connection()->m_serverCharsetId);
  for (std::uint16_t i = 0; i < count; ++i) {
    // Descriptor records are numbered from 1, the shape array from 0.
    Or8IRDRecord* record = descriptor->column(static_cast<SQLSMALLINT>(i + 1));
    if (record == nullptr) {
      addOdbcError(STATE_GENERAL_ERROR);
      return NxFailure;
    }
    record->externalType = shape[i].externalType;
    record->elementSize = shape[i].size;
    const bool text =
        shape[i].externalType == Or8Type::Varchar2 || shape[i].externalType == Or8Type::Char;
    // Only character columns carry the server's character set; an Integer entry gets 0.
    record->charsetId = text ? charset : 0;
  }
  // Set only after every record is filled; a failure above leaves the earlier count in place.
  definedColumnCount = count;
  return NxSuccess;
}

// Converts, parses and executes the finished query on the statement's own cursor, so its rows are
// then the statement's result. The columns must have been declared before.
NxStatus Or8Statement::runCatalogQuery(NxString* text) {
  stmtFlags &= ~Or8StmtFlags::LongColumns;
  rowsPerFetch = 128;
  Or8Connection* conn = connection();
  // Has to come before the parse, which sends this same buffer. A failure here leaves the cursor
  // untouched.
  if (conn->toDataSource(SQL_VARCHAR, text->text(), static_cast<SQLINTEGER>(text->length())) !=
      NxSuccess) {
    return NxFailure;
  }
  // A cursor left from an earlier execution is used again; a new one is opened only when there is
  // none.
  if (ttcStatement == nullptr && conn->openInternalCursor(&ttcStatement) != NxSuccess) {
    (void)closeCursor(&ttcStatement);
    return NxFailure;
  }
  // The execute is skipped when the parse fails. Either failure closes the cursor, so no
  // half-prepared one is kept for the next call.
  if (sendParse(text->text(), text->length()) != NxSuccess || executePreparedStmt() != NxSuccess) {
    (void)closeCursor(&ttcStatement);
    return NxFailure;
  }
  return NxSuccess;
}

// The common path of the table-level functions: link and probe, query text, column shape,
// execution. Each step needs the one before it, and the first failure ends the call with its error
// already recorded.
NxStatus Or8Statement::runCatalogFunction(const char* catalog, Or8QueryBuilder build,
                                          const Or8ShapeColumn* shape, std::uint16_t count) {
  NxString link;
  bool dba = false;
  if (startCatalogQuery(catalog, &link, &dba) != NxSuccess) return NxFailure;
  NxString text;
  // Any failure of a builder is reported as a lack of memory, so a builder used here should fail
  // for no other reason.
  if (build(&text, catalogContext(link, dba), m_catalogInfo) != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  if (declareShape(shape, count) != NxSuccess) return NxFailure;
  return runCatalogQuery(&text);
}

NxStatus Or8Statement::executeTables(BaseInString* /*tableTypes*/) {
  auto* head = static_cast<BaseTablesInfo*>(m_catalogInfo);
  switch (head->m_mode) {
    // This mode sends nothing to the server; the type mask is the whole answer.
    case BaseTablesTypes:
      // The framework lists the types the server has.
      head->m_typeMask = BaseTableTypes::Table | BaseTableTypes::View |
                         BaseTableTypes::SystemTable | BaseTableTypes::Synonym;
      return NxSuccess;
    case BaseTablesSchemas:
      // No catalog name is given, so the schemas listed are not tied to a link from the
      // application.
      return runCatalogFunction(
          nullptr,
          [](NxString* out, const Or8CatalogContext& context, const BaseCatalogInfo*) {
            return or8SchemasQuery(out, context);
          },
          NAME_SHAPE, countOf(NAME_SHAPE));
    case BaseTablesCatalogs:
      stmtFlags &= ~Or8StmtFlags::ResultEnded;
      // The lambdas capture nothing; what a builder needs reaches it through the context and the
      // catalog info.
      return runCatalogFunction(
          nullptr,
          [](NxString* out, const Or8CatalogContext&, const BaseCatalogInfo*) {
            return or8CatalogsQuery(out);
          },
          NAME_SHAPE, countOf(NAME_SHAPE));
    default:
      // The default mode is the real table search, and the only one here that takes a link from
      // the application's catalog name.
      return runCatalogFunction(
          head->m_catalog,
          [](NxString* out, const Or8CatalogContext& context, const BaseCatalogInfo* info) {
            const auto* tables = static_cast<const BaseTablesInfo*>(info);
            return or8TablesQuery(out, context, tables->m_schemaPattern, tables->m_tablePattern,
                                  tables->m_typeMask);
          },
          TABLES_SHAPE, countOf(TABLES_SHAPE));
  }
}

NxStatus Or8Statement::executeColumns() {
  return runCatalogFunction(
      static_cast<const BaseColumnsInfo*>(m_catalogInfo)->m_catalog,
      [](NxString* out, const Or8CatalogContext& context, const BaseCatalogInfo* info) {
        const auto* head = static_cast<const BaseColumnsInfo*>(info);
        return or8ColumnsQuery(out, context, head->m_schemaPattern, head->m_tablePattern,
                               head->m_columnPattern);
      },
      COLUMNS_SHAPE, countOf(COLUMNS_SHAPE));
}

NxStatus Or8Statement::executeStatistics(std::uint16_t indexRowsOnly) {
  // The run-time flag picks one of two instantiations, and any nonzero value means index rows
  // only.
  const auto build = indexRowsOnly != 0 ? statisticsQuery<true> : statisticsQuery<false>;
  return runCatalogFunction(static_cast<const BaseStatisticsInfo*>(m_catalogInfo)->m_catalog, build,
                            STATISTICS_SHAPE, countOf(STATISTICS_SHAPE));
}

// Reports through *noRows whether there is a row to return, starting from 1 so that every early
// exit means an empty result. The query is only tried with describeQuietly and not run through
// runCatalogQuery.
NxStatus Or8Statement::executeSpecial(std::uint16_t* noRows) {
  *noRows = 1;
  auto* head = static_cast<BaseSpecialColumnsInfo*>(m_catalogInfo);
  // Only a best row identifier for the current row or the transaction is offered. A request for
  // SQL_ROWVER, or for session scope, succeeds with no row.
  if (head->m_identifierType != SQL_BEST_ROWID ||
      (head->m_scope != SQL_SCOPE_CURROW && head->m_scope != SQL_SCOPE_TRANSACTION)) {
    return NxSuccess;
  }
  NxString text;
  if (or8SpecialColumnsQuery(&text, head->m_catalog, head->m_schema, head->m_table) != NxSuccess) {
    // Only an empty name cannot be written; such a table has no ROWID to offer.
    if (head->m_table != nullptr && *head->m_table != '\0') {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    return NxSuccess;
  }
  // No such table, or none the user may read: no row, and no error.
  bool described = false;
  if (describeQuietly(text.text(), &described) != NxSuccess) return NxFailure;
  if (described) {
    *noRows = 0;
    stmtFlags &= ~Or8StmtFlags::ResultEnded;
  }
  return NxSuccess;
}

NxStatus Or8Statement::executePrimary() {
  return runCatalogFunction(
      static_cast<const BasePrimaryKeysInfo*>(m_catalogInfo)->m_catalog,
      [](NxString* out, const Or8CatalogContext& context, const BaseCatalogInfo* info) {
        const auto* head = static_cast<const BasePrimaryKeysInfo*>(info);
        return or8PrimaryKeysQuery(out, context, head->m_schema, head->m_table);
      },
      PRIMARY_SHAPE, countOf(PRIMARY_SHAPE));
}

// One query covers three requests: the keys of a primary table, the references of a foreign table,
// or the link between two given tables. It runs through a single database link.
NxStatus Or8Statement::executeForeign() {
  auto* head = static_cast<BaseForeignKeysInfo*>(m_catalogInfo);
  const char* pkCatalog = head->m_pkCatalog;
  const char* fkCatalog = head->m_fkCatalog;
  // Two named tables in different catalogs would need two links. "SALES" with "hr" is refused,
  // while "SALES" with "sales" passes because case is ignored. A missing catalog or table name
  // skips the check.
  if (pkCatalog != nullptr && fkCatalog != nullptr && head->m_pkTable != nullptr &&
      head->m_fkTable != nullptr && strCompareCi(pkCatalog, fkCatalog) != 0) {
    addOdbcError(STATE_NOT_CAPABLE);
    return NxFailure;
  }
  // The link: the primary-key table's catalog (the foreign-key one when it has none), else the
  // foreign-key table's.
  const char* catalog = nullptr;
  if (head->m_pkTable != nullptr) {
    // With a primary-key table but neither its catalog nor a foreign-key table, the result is null
    // even if a foreign-key catalog was given, since that name belongs to no table of the request.
    catalog = pkCatalog != nullptr ? pkCatalog : (head->m_fkTable != nullptr ? fkCatalog : nullptr);
  } else if (head->m_fkTable != nullptr) {
    catalog = fkCatalog;
  }
  return runCatalogFunction(
      catalog,
      [](NxString* out, const Or8CatalogContext& context, const BaseCatalogInfo* info) {
        const auto* keys = static_cast<const BaseForeignKeysInfo*>(info);
        return or8ForeignKeysQuery(out, context, keys->m_pkSchema, keys->m_pkTable,
                                   keys->m_fkSchema, keys->m_fkTable);
      },
      FOREIGN_SHAPE, countOf(FOREIGN_SHAPE));
}

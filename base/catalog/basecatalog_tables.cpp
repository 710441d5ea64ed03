// SQLTables: the enumeration modes, the table-type list, the driver's rows, the filter and the
// order.
#include "catalog/basecatalog_tables.h"

#include <cstring>

#include "connection/baseconn.h"
#include "statement/basestmt.h"
#include "convert/basestr.h"
#include "text/but.h"
#include "errors/err.h"

namespace {

// Answers SQLTables. SQLTables packs its arguments for catalogEntry, which calls
// SQLTablesInternal; that picks a search or one of three enumerations from the arguments, has the
// driver run its query and fills a BaseTablesInfo head with TablesRowInfo rows. In a search each
// row is read first and then kept or dropped by the patterns and the type mask. The rows are
// sorted once all are in and are served later through getColumnData. When the driver is still
// working, the resume point and the head on the chain carry the call over to its repetition.
constexpr std::uint16_t kStateNotCapable = 102;

constexpr BaseCatalogColumn kTablesColumns[] = {{"TABLE_CAT", SQL_VARCHAR, SQL_NULLABLE, 128},
                                                {"TABLE_SCHEM", SQL_VARCHAR, SQL_NULLABLE, 128},
                                                {"TABLE_NAME", SQL_VARCHAR, SQL_NULLABLE, 128},
                                                {"TABLE_TYPE", SQL_VARCHAR, SQL_NULLABLE, 128},
                                                {"REMARKS", SQL_VARCHAR, SQL_NULLABLE, 254}};

// The bits in the order in which the framework makes the rows of the type enumeration.
constexpr std::uint32_t kTypeBits[] = {
    BaseTableTypes::Table,         BaseTableTypes::SystemTable, BaseTableTypes::Synonym,
    BaseTableTypes::View,          BaseTableTypes::Alias,       BaseTableTypes::GlobalTemporary,
    BaseTableTypes::LocalTemporary};

// An argument that is "%" (one byte, or a terminated text of that one byte).
bool isPercent(const SQLCHAR* text, SQLSMALLINT length) {
  if (text == nullptr) return false;
  // A length of 1 is decided without reading a second byte, since such a text need not be
  // terminated.
  if (length == 1) return text[0] == '%';
  return length == SQL_NTS && text[0] == '%' && text[1] == '\0';
}

// An argument that is given and empty.
bool isEmpty(const SQLCHAR* text, SQLSMALLINT length) {
  // A null argument is not empty. "%" as catalog with null schema and table is therefore a search,
  // not the enumeration of the catalogs.
  return text != nullptr && (length == 0 || (length == SQL_NTS && text[0] == '\0'));
}

// Bytes of two texts, a null text before any other.
std::int16_t compareBytes(const char* a, const char* b) {
  // Two nulls are equal, and no null reaches BUTSTCMP.
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  return BUTSTCMP(a, b);
}

// The bit of a type name, compared exactly; 0 for any other text.
std::uint32_t typeBitOf(const char* name, std::size_t length) {
  for (std::uint32_t bit : kTypeBits) {
    // Each bit in kTypeBits needs a name in baseTableTypeName: a null here would go straight into
    // strlen.
    const char* known = baseTableTypeName(bit);
    if (std::strlen(known) == length && std::memcmp(known, name, length) == 0) return bit;
  }
  return 0;
}

// The types a list names: values between commas (a comma inside apostrophes belongs to its
// value), blanks around them dropped, a value in apostrophes taken without them.
std::uint32_t typeMaskOf(const BaseInString& list) {
  std::uint32_t mask = 0;
  const char* text = list.text();
  const std::size_t length = list.length();
  std::size_t start = 0;
  // For "TABLE, 'VIEW'", 13 bytes long, the first value is bytes 0 to 4. The second starts at 6,
  // loses its blank and its apostrophes and becomes bytes 8 to 11; start is then 14 and the loop
  // ends.
  while (start <= length && text != nullptr) {
    std::size_t end = start;
    bool quoted = false;
    while (end < length && (quoted || text[end] != ',')) {
      if (text[end] == '\'') quoted = !quoted;
      ++end;
    }
    std::size_t first = start;
    std::size_t last = end;
    while (first < last && text[first] == ' ') ++first;
    while (last > first && text[last - 1] == ' ') --last;
    if (last - first >= 2 && text[first] == '\'' && text[last - 1] == '\'') {
      ++first;
      --last;
    }
    // An empty or unknown value adds no bit, so the rest of the list still counts. The comparison
    // is exact, and "table" in small letters is unknown.
    mask |= typeBitOf(text + first, last - first);
    start = end + 1;
  }
  return mask;
}

}  // namespace

// Takes a single bit; a mask of several bits gives null. The texts are literals, so a row that is
// to own its type must take a copy.
const char* baseTableTypeName(std::uint32_t bit) {
  switch (bit) {
    case BaseTableTypes::Table:
      return "TABLE";
    case BaseTableTypes::View:
      return "VIEW";
    case BaseTableTypes::SystemTable:
      return "SYSTEM TABLE";
    case BaseTableTypes::Alias:
      return "ALIAS";
    case BaseTableTypes::Synonym:
      return "SYNONYM";
    case BaseTableTypes::GlobalTemporary:
      return "GLOBAL TEMPORARY";
    case BaseTableTypes::LocalTemporary:
      return "LOCAL TEMPORARY";
    default:
      return nullptr;
  }
}

// ---- Rows.

TablesRowInfo::~TablesRowInfo() {
  ramFreeIfSet(m_type);
  ramFreeIfSet(m_catalog);
  ramFreeIfSet(m_schema);
  ramFreeIfSet(m_table);
  ramFreeIfSet(m_remarks);
}

// Type comes first, then catalog, schema and name. In the enumerations of catalogs and schemas the
// type is null in every row and compares equal, so the later keys decide.
std::int16_t TablesRowInfo::compare(const NxObject* other) const {
  const auto* row = static_cast<const TablesRowInfo*>(other);
  std::int16_t order = compareBytes(m_type, row->m_type);
  if (order == 0) order = strCompareIntl(m_catalog, row->m_catalog);
  if (order == 0) order = strCompareIntl(m_schema, row->m_schema);
  if (order == 0) order = strCompareIntl(m_table, row->m_table);
  return order;
}

// ---- The head.

BaseTablesInfo::BaseTablesInfo(BaseStatement* statement)
    : BaseCatalogInfo(statement, BaseCatalogTables) {}

BaseTablesInfo::~BaseTablesInfo() {
  ramFreeIfSet(m_catalog);
  ramFreeIfSet(m_schema);
  ramFreeIfSet(m_table);
  ramFreeIfSet(m_catalogPattern);
  ramFreeIfSet(m_schemaPattern);
  ramFreeIfSet(m_tablePattern);
}

// Keeps a row whose schema and name match and whose type is wanted. A type without a bit passes
// whatever the mask is: with only "TABLE" asked for, a "VIEW" row is dropped but a row with a type
// name of the driver's own stays.
bool BaseTablesInfo::passes(const char* schema, const char* table, const char* type) const {
  if (!matchesArgument(schema, m_schemaPattern) || !matchesArgument(table, m_tablePattern)) {
    return false;
  }
  if ((m_typeMask & BaseTableTypes::EveryType) != 0 || type == nullptr) return true;
  const std::uint32_t bit = typeBitOf(type, std::strlen(type));
  return bit == 0 || (m_typeMask & bit) != 0;
}

NxStatus BaseTablesInfo::readDriverRow() {
  auto* row = new TablesRowInfo;
  // The row joins the list before its columns are read, so a failed read leaves it with the list
  // and needs no delete of its own.
  if (row == nullptr || m_rows.add(row) != NxSuccess) {
    delete row;
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  BaseStatement& statement = *m_statement;
  switch (m_mode) {
    case BaseTablesSearch:
      if (statement.getCatalogColumn(1, &row->m_catalog) != NxSuccess ||
          statement.getCatalogColumn(2, &row->m_schema) != NxSuccess ||
          statement.getCatalogColumn(3, &row->m_table) != NxSuccess ||
          statement.getCatalogColumn(4, &row->m_type) != NxSuccess ||
          statement.getCatalogColumn(5, &row->m_remarks) != NxSuccess) {
        return NxFailure;
      }
      // The filter needs the texts, so it can run only after the reads. The row just added is the
      // last one, and removing it leaves the others in place.
      if (!passes(row->m_schema, row->m_table, row->m_type)) {
        m_rows.deleteAtIndex(m_rows.count() - 1);
      }
      return NxSuccess;
    case BaseTablesSchemas:
      // An enumeration reads its one column, at the position it has in the SQLTables result, and
      // leaves the others null; no filter applies.
      return statement.getCatalogColumn(2, &row->m_schema);
    case BaseTablesCatalogs:
      return statement.getCatalogColumn(1, &row->m_catalog);
    case BaseTablesTypes:
      return statement.getCatalogColumn(4, &row->m_type);
  }
  return NxSuccess;
}

NxStatus BaseTablesInfo::getColumnData(std::uint16_t column, SQLSMALLINT cType,
                                       BaseOutString* out) {
  // getCatalogData has checked that m_currentRow lies between 1 and the row count.
  const auto* row = static_cast<const TablesRowInfo*>(m_rows.at(m_currentRow - 1));
  switch (column) {
    case 1:
      return putText(column, cType, out, row->m_catalog);
    case 2:
      return putText(column, cType, out, row->m_schema);
    case 3:
      return putText(column, cType, out, row->m_table);
    case 4:
      return putText(column, cType, out, row->m_type);
    default:
      return putText(column, cType, out, row->m_remarks);
  }
}

// ---- The statement's operations.

SQLRETURN BaseStatement::SQLTables(SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                                   SQLSMALLINT schemaLength, SQLCHAR* table,
                                   SQLSMALLINT tableLength, SQLCHAR* types,
                                   SQLSMALLINT typesLength) {
  // catalogEntry saves these values, not the texts behind them, so the application's buffers must
  // stay valid until a pending call has ended. The order must match the indexes that the function
  // below reads.
  std::uintptr_t arguments[] = {baseCatalogArgument(catalog), baseCatalogArgument(catalogLength),
                                baseCatalogArgument(schema),  baseCatalogArgument(schemaLength),
                                baseCatalogArgument(table),   baseCatalogArgument(tableLength),
                                baseCatalogArgument(types),   baseCatalogArgument(typesLength)};
  return catalogEntry(
      BASE_API_SQLTABLES, arguments, 8, [](BaseStatement& statement, const std::uintptr_t* a) {
        return statement.SQLTablesInternal(baseCatalogText(a[0]), baseCatalogNumber(a[1]),
                                           baseCatalogText(a[2]), baseCatalogNumber(a[3]),
                                           baseCatalogText(a[4]), baseCatalogNumber(a[5]),
                                           baseCatalogText(a[6]), baseCatalogNumber(a[7]), 0);
      });
}

NxStatus BaseStatement::SQLTablesInternal(SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                          SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                                          SQLSMALLINT tableLength, SQLCHAR* types,
                                          SQLSMALLINT typesLength, std::uint16_t everyType) {
  std::uintptr_t resumePoint = 0;
  BaseTablesInfo* head = nullptr;
  // A resumed call finds its head on top of the chain with mode, patterns and mask already set, so
  // none of the setup is repeated.
  if (isOperationPending()) {
    resumePoint = resumePop();
    head = static_cast<BaseTablesInfo*>(m_catalogInfo);
  } else {
    head = new BaseTablesInfo(this);
    if (head == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    // The push comes before the columns, because it may put a fresh IRD in place and
    // setCatalogColumns must describe that one. From here on the chain owns the head, and the
    // failures below do not delete it.
    if (pushCatalogResult(head) != NxSuccess) return NxFailure;
    if (setCatalogColumns(5, kTablesColumns, 1) != NxSuccess) return NxFailure;

    std::uint32_t maximum = 0;
    // An enumeration needs exactly one "%" with the other names given and empty. The types
    // argument is looked at only when all three names are empty.
    if (isPercent(catalog, catalogLength) && isEmpty(schema, schemaLength) &&
        isEmpty(table, tableLength)) {
      head->m_mode = BaseTablesCatalogs;
      if (m_connection->infoNumber(SQL_MAX_CATALOG_NAME_LEN, &maximum) != NxSuccess) {
        return NxFailure;
      }
    } else if (isEmpty(catalog, catalogLength) && isPercent(schema, schemaLength) &&
               isEmpty(table, tableLength)) {
      head->m_mode = BaseTablesSchemas;
      if (m_connection->infoNumber(SQL_MAX_SCHEMA_NAME_LEN, &maximum) != NxSuccess) {
        return NxFailure;
      }
    } else if (isEmpty(catalog, catalogLength) && isEmpty(schema, schemaLength) &&
               isEmpty(table, tableLength) && isPercent(types, typesLength)) {
      head->m_mode = BaseTablesTypes;
      // This enumeration depends on no name length, so a value other than 0 gets it past the check
      // below.
      maximum = 1;
    } else {
      head->m_mode = BaseTablesSearch;
      maximum = 1;
    }
    // A maximum name length of 0 means that the server has no catalogs or no schemas, so there is
    // nothing to enumerate.
    if (maximum == 0) {
      addOdbcError(kStateNotCapable);
      return NxFailure;
    }
    if (head->m_mode == BaseTablesSearch) {
      if (prepareCatalogArgument(catalog, catalogLength, SQL_MAX_CATALOG_NAME_LEN, &head->m_catalog,
                                 &head->m_catalogPattern, true) != NxSuccess ||
          prepareCatalogArgument(schema, schemaLength, SQL_MAX_SCHEMA_NAME_LEN, &head->m_schema,
                                 &head->m_schemaPattern) != NxSuccess ||
          prepareCatalogArgument(table, tableLength, SQL_MAX_TABLE_NAME_LEN, &head->m_table,
                                 &head->m_tablePattern) != NxSuccess) {
        return NxFailure;
      }
      BaseInString list(types, typesLength);
      if (!list.valid()) return NxFailure;
      // A caller inside the driver that asks for every type overrides the list. Without that, a
      // missing or empty list stands for the standard types, and only a list with text is parsed.
      if (everyType != 0) {
        head->m_typeMask = BaseTableTypes::EveryType;
      } else if (types == nullptr || list.length() == 0) {
        head->m_typeMask = BaseTableTypes::Standard;
      } else {
        head->m_typeMask = typeMaskOf(list);
      }
    }
  }

  // 0 is a first call and 1 an executeTables that was still pending, which is called again. 2
  // comes from readCatalogRows and goes straight to the fetching.
  if (resumePoint <= 1) {
    BaseInString list(types, typesLength);
    if (executeTables(&list) != NxSuccess) return NxFailure;
    if (isOperationPending()) return resumePush(1);
    if (finishCatalogFunction() != NxSuccess) return NxFailure;
  }
  // The mask is looked at after executeTables, which can set it in the head. If it names no
  // standard type, the types are read from the driver's rows like those of the other modes.
  if (head->m_mode == BaseTablesTypes && (head->m_typeMask & BaseTableTypes::Standard) != 0) {
    // The driver named the types its server has: the rows are made here, none is read.
    for (std::uint32_t bit : kTypeBits) {
      if ((head->m_typeMask & bit) == 0) continue;
      auto* row = new TablesRowInfo;
      if (row == nullptr || head->m_rows.add(row) != NxSuccess) {
        delete row;
        NxErrorKeeper::addMemoryError();
        return NxFailure;
      }
      // The row frees its type in its destructor, so it gets a copy and not the literal.
      if (BaseCatalogInfo::copyText(baseTableTypeName(bit), &row->m_type) != NxSuccess) {
        return NxFailure;
      }
    }
  } else {
    if (readCatalogRows(head) != NxSuccess) return NxFailure;
    // readCatalogRows has already pushed its resume point, so a second push here would upset the
    // order on the stack.
    if (isOperationPending()) return NxSuccess;
  }

  // True is the failure here. The head keeps the rows, so the driver's query can be closed before
  // the sort.
  if (resetCatalogStatement()) return NxFailure;
  if (baseSortCatalogRows(head, true) != NxSuccess) return NxFailure;
  executeFinalize();
  return NxSuccess;
}

// SQLTablePrivileges and SQLColumnPrivileges: the driver's rows, the filter, "ALL" shown as the
// single privileges it stands for, the owner's grantor and the order.
#include "catalog/basecatalog_privileges.h"

#include <cstring>

#include "statement/basestmt.h"
#include "convert/basestr.h"
#include "text/but.h"

namespace {

// Answers the two ODBC calls that list privileges. A public call packs its arguments for
// catalogEntry, whose callback enters the matching Internal method; that one builds a head with
// its column list and prepared arguments, or goes on with the head that resumedCatalogHead
// returns, and passes it to runCatalogQuery. The head's readDriverRow turns one driver row into
// none, one or several PrivilegeRowInfo rows: it reads, filters and then expands "ALL", and this
// order matters because dropLastRow can take back just one row. PrivilegeRowInfo::compare defines
// the order of the rows, and getColumnData hands out the texts of the current one.
constexpr std::uint16_t kStateNullPointer = 66;

// The place in this list is also the index in PrivilegeRowInfo::m_text, and one less than the ODBC
// column number. PRIVILEGE sits at index 5, which kTableKeys and privilege() rely on, so a column
// added or moved here must be followed there and in the count 7.
constexpr BaseCatalogColumn kTablePrivilegeColumns[] = {
    {"TABLE_CAT", SQL_VARCHAR, SQL_NULLABLE, 128},  {"TABLE_SCHEM", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"TABLE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128}, {"GRANTOR", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"GRANTEE", SQL_VARCHAR, SQL_NO_NULLS, 128},    {"PRIVILEGE", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"IS_GRANTABLE", SQL_VARCHAR, SQL_NULLABLE, 3}};

// COLUMN_NAME at index 3 moves the later fields up by one against the table list: GRANTOR is 4,
// GRANTEE 5 and PRIVILEGE 6. BaseColumnPrivilegesInfo::readDriverRow uses these indexes directly.
constexpr BaseCatalogColumn kColumnPrivilegeColumns[] = {
    {"TABLE_CAT", SQL_VARCHAR, SQL_NULLABLE, 128},  {"TABLE_SCHEM", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"TABLE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128}, {"COLUMN_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"GRANTOR", SQL_VARCHAR, SQL_NULLABLE, 128},    {"GRANTEE", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"PRIVILEGE", SQL_VARCHAR, SQL_NO_NULLS, 128},  {"IS_GRANTABLE", SQL_VARCHAR, SQL_NULLABLE, 3}};

// What "ALL" stands for, beside the "SELECT" its own row becomes.
constexpr const char* kMoreTablePrivileges[] = {"INSERT", "UPDATE", "REFERENCES", "DELETE"};
// DELETE is left out because it applies to whole rows of a table, not to a column. "ALL" therefore
// yields four rows for a column and five for a table.
constexpr const char* kMoreColumnPrivileges[] = {"INSERT", "UPDATE", "REFERENCES"};

// The grantor shown for a privilege of the table's owner.
constexpr const char* kSystemGrantor = "_SYSTEM";

// Reads the driver's row into a new row of `head`; null for a failure (posted).
PrivilegeRowInfo* readRow(BaseCatalogInfo* head, std::uint16_t columns) {
  // The row belongs to the head from here on, so a failed read below returns without freeing it;
  // the fields not yet read stay null.
  auto* row = head->appendRow<PrivilegeRowInfo>(columns);
  if (row == nullptr) return nullptr;
  for (std::uint16_t c = 0; c < columns; ++c) {
    // Driver columns count from 1 and m_text from 0: c = 0 reads column 1, TABLE_CAT, into
    // m_text[0].
    if (head->m_statement->getCatalogColumn(static_cast<std::uint16_t>(c + 1), &row->m_text[c]) !=
        NxSuccess) {
      return nullptr;
    }
  }
  return row;
}

// Makes the rows that a privilege "ALL" stands for: the row itself becomes "SELECT", and a copy
// of it is added for each of `more`. Other privileges, "all" in lower case among them, stay.
NxStatus expandAll(BaseCatalogInfo* head, PrivilegeRowInfo* row, const char* const* more,
                   std::size_t count) {
  // A reference to the field, not a copy of the pointer, so that the assignments below change the
  // row itself.
  char*& privilege = row->privilege();
  if (privilege == nullptr || std::strcmp(privilege, "ALL") != 0) return NxSuccess;
  ramFree(privilege);
  // Cleared before the copy: if copyText fails, the row's destructor must not find the freed
  // pointer.
  privilege = nullptr;
  if (BaseCatalogInfo::copyText("SELECT", &privilege) != NxSuccess) return NxFailure;
  // PRIVILEGE is the last field but one in both layouts: 7 - 2 = 5 for a table, 8 - 2 = 6 for a
  // column.
  const std::uint16_t privilegeIndex = static_cast<std::uint16_t>(row->m_columns - 2);
  for (std::size_t i = 0; i < count; ++i) {
    auto* copy = head->appendRow<PrivilegeRowInfo>(row->m_columns);
    if (copy == nullptr) return NxFailure;
    for (std::uint16_t c = 0; c < row->m_columns; ++c) {
      // Each added row differs from the first in this one field. The other texts go through
      // copyText instead of being shared, since every row frees its own texts and a shared pointer
      // would be freed twice.
      const char* text = c == privilegeIndex ? more[i] : row->m_text[c];
      if (BaseCatalogInfo::copyText(text, &copy->m_text[c]) != NxSuccess) return NxFailure;
    }
  }
  return NxSuccess;
}

}  // namespace

// A row owns its texts. Fields that a failed read never reached are still null from the
// initializer of m_text, so a partly filled row can be destroyed too.
PrivilegeRowInfo::~PrivilegeRowInfo() {
  for (char*& text : m_text) ramFreeIfSet(text);
}

// Compares field by field and stops at the first difference. `other` must be a row of the same
// kind, because the key indexes are chosen from this row's m_columns alone.
std::int16_t PrivilegeRowInfo::compare(const NxObject* other) const {
  const auto* row = static_cast<const PrivilegeRowInfo*>(other);
  // Table privileges: catalog, schema, table, privilege; column privileges: column, privilege.
  static constexpr std::uint16_t kTableKeys[] = {0, 1, 2, 5};
  // No catalog, schema or table here: the column call takes those as exact names and requires the
  // table, so the column and the privilege are what is left to order by.
  static constexpr std::uint16_t kColumnKeys[] = {3, 6};
  const bool table = m_columns == 7;
  const std::uint16_t* keys = table ? kTableKeys : kColumnKeys;
  const std::size_t count = table ? 4 : 2;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int16_t order = strCompareIntl(m_text[keys[i]], row->m_text[keys[i]]);
    if (order != 0) return order;
  }
  return 0;
}

// ---- Table privileges.

BaseTablePrivilegesInfo::BaseTablePrivilegesInfo(BaseStatement* statement)
    : BaseCatalogInfo(statement, BaseCatalogTablePrivileges) {}

// The head owns the exact and the pattern forms that prepareCatalogArgument stored in it, and
// keeps them for its whole life because the filter needs them for each driver row.
BaseTablePrivilegesInfo::~BaseTablePrivilegesInfo() {
  ramFreeIfSet(m_catalog);
  ramFreeIfSet(m_schema);
  ramFreeIfSet(m_table);
  ramFreeIfSet(m_schemaPattern);
  ramFreeIfSet(m_tablePattern);
}

// One driver row gives no row if a pattern rejects it, five if its privilege is "ALL", and
// otherwise one. A rejected row is still a success; NxFailure is kept for a failed read or copy.
NxStatus BaseTablePrivilegesInfo::readDriverRow() {
  PrivilegeRowInfo* row = readRow(this, 7);
  if (row == nullptr) return NxFailure;
  // Must come before expandAll: dropLastRow removes the newest row, which after an expansion would
  // be the "DELETE" copy and not the row read here.
  if (!matchesArgument(row->m_text[1], m_schemaPattern) ||
      !matchesArgument(row->m_text[2], m_tablePattern)) {
    dropLastRow();
    return NxSuccess;
  }
  return expandAll(this, row, kMoreTablePrivileges, 4);
}

// Both numbers count from 1. The column is used as an index without a check, so the caller must
// keep it within 1 to 7 and have a current row.
NxStatus BaseTablePrivilegesInfo::getColumnData(std::uint16_t column, SQLSMALLINT cType,
                                                BaseOutString* out) {
  const auto* row = static_cast<const PrivilegeRowInfo*>(m_rows.at(m_currentRow - 1));
  return putText(column, cType, out, row->m_text[column - 1]);
}

// ---- Column privileges.

BaseColumnPrivilegesInfo::BaseColumnPrivilegesInfo(BaseStatement* statement)
    : BaseCatalogInfo(statement, BaseCatalogColumnPrivileges) {}

BaseColumnPrivilegesInfo::~BaseColumnPrivilegesInfo() {
  ramFreeIfSet(m_catalog);
  ramFreeIfSet(m_schema);
  ramFreeIfSet(m_table);
  ramFreeIfSet(m_column);
  ramFreeIfSet(m_columnPattern);
}

// Works like the table version, with one more step between the filter and the expansion: the
// grantor of some rows is replaced.
NxStatus BaseColumnPrivilegesInfo::readDriverRow() {
  PrivilegeRowInfo* row = readRow(this, 8);
  if (row == nullptr) return NxFailure;
  // Schema and table have no pattern form in this call, so the column name is the one field to
  // filter on.
  if (!matchesArgument(row->m_text[3], m_columnPattern)) {
    dropLastRow();
    return NxSuccess;
  }
  // A privilege the table's owner holds is shown as granted by the system.
  const char* schema = row->m_text[1];
  const char* grantee = row->m_text[5];
  // The owner is recognized by the schema having the grantee's name, byte for byte: schema SALES
  // and grantee SALES give the grantor "_SYSTEM", while grantee Sales keeps the driver's grantor.
  // If either is NULL, the grantor stays as well.
  if (schema != nullptr && grantee != nullptr && std::strcmp(schema, grantee) == 0) {
    ramFreeIfSet(row->m_text[4]);
    row->m_text[4] = nullptr;
    if (copyText(kSystemGrantor, &row->m_text[4]) != NxSuccess) return NxFailure;
  }
  // Comes after the grantor is settled, because the added rows take their GRANTOR from this one.
  return expandAll(this, row, kMoreColumnPrivileges, 3);
}

NxStatus BaseColumnPrivilegesInfo::getColumnData(std::uint16_t column, SQLSMALLINT cType,
                                                 BaseOutString* out) {
  const auto* row = static_cast<const PrivilegeRowInfo*>(m_rows.at(m_currentRow - 1));
  return putText(column, cType, out, row->m_text[column - 1]);
}

// ---- The statement's operations.

SQLRETURN BaseStatement::SQLTablePrivileges(SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                            SQLCHAR* schema, SQLSMALLINT schemaLength,
                                            SQLCHAR* table, SQLSMALLINT tableLength) {
  // Texts and lengths alternate in the order of the parameters. The callback below takes them out
  // by index, so the order here, the count 6 and the indexes 0 to 5 must change together.
  std::uintptr_t arguments[] = {baseCatalogArgument(catalog), baseCatalogArgument(catalogLength),
                                baseCatalogArgument(schema),  baseCatalogArgument(schemaLength),
                                baseCatalogArgument(table),   baseCatalogArgument(tableLength)};
  return catalogEntry(BASE_API_SQLTABLEPRIVILEGES, arguments, 6,
                      [](BaseStatement& statement, const std::uintptr_t* a) {
                        return statement.SQLTablePrivilegesInternal(
                            baseCatalogText(a[0]), baseCatalogNumber(a[1]), baseCatalogText(a[2]),
                            baseCatalogNumber(a[3]), baseCatalogText(a[4]),
                            baseCatalogNumber(a[5]));
                      });
}

NxStatus BaseStatement::SQLTablePrivilegesInternal(SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                                   SQLCHAR* schema, SQLSMALLINT schemaLength,
                                                   SQLCHAR* table, SQLSMALLINT tableLength) {
  std::uintptr_t resumePoint = 0;
  // A null head means a new call. With a head already there, its arguments have been prepared
  // before, so the parameters are not looked at again and the query goes on from resumePoint.
  auto* head = static_cast<BaseTablePrivilegesInfo*>(resumedCatalogHead(&resumePoint));
  if (head == nullptr) {
    head = new BaseTablePrivilegesInfo(this);
    if (head == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    // The chain stops at the first failure. The catalog passes nullptr for the pattern form, as it
    // is matched by its exact name alone; schema and table get both forms, the exact one for the
    // query and the pattern for readDriverRow.
    if (pushCatalogResult(head) != NxSuccess ||
        setCatalogColumns(7, kTablePrivilegeColumns, 1) != NxSuccess ||
        prepareCatalogArgument(catalog, catalogLength, SQL_MAX_CATALOG_NAME_LEN, &head->m_catalog,
                               nullptr) != NxSuccess ||
        prepareCatalogArgument(schema, schemaLength, SQL_MAX_SCHEMA_NAME_LEN, &head->m_schema,
                               &head->m_schemaPattern) != NxSuccess ||
        prepareCatalogArgument(table, tableLength, SQL_MAX_TABLE_NAME_LEN, &head->m_table,
                               &head->m_tablePattern) != NxSuccess) {
      return NxFailure;
    }
  }
  return runCatalogQuery(head, resumePoint, &BaseStatement::executeTablePriv);
}

SQLRETURN BaseStatement::SQLColumnPrivileges(SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                             SQLCHAR* schema, SQLSMALLINT schemaLength,
                                             SQLCHAR* table, SQLSMALLINT tableLength,
                                             SQLCHAR* column, SQLSMALLINT columnLength) {
  std::uintptr_t arguments[] = {baseCatalogArgument(catalog), baseCatalogArgument(catalogLength),
                                baseCatalogArgument(schema),  baseCatalogArgument(schemaLength),
                                baseCatalogArgument(table),   baseCatalogArgument(tableLength),
                                baseCatalogArgument(column),  baseCatalogArgument(columnLength)};
  return catalogEntry(BASE_API_SQLCOLUMNPRIVILEGES, arguments, 8,
                      [](BaseStatement& statement, const std::uintptr_t* a) {
                        return statement.SQLColumnPrivilegesInternal(
                            baseCatalogText(a[0]), baseCatalogNumber(a[1]), baseCatalogText(a[2]),
                            baseCatalogNumber(a[3]), baseCatalogText(a[4]), baseCatalogNumber(a[5]),
                            baseCatalogText(a[6]), baseCatalogNumber(a[7]));
                      });
}

NxStatus BaseStatement::SQLColumnPrivilegesInternal(SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                                    SQLCHAR* schema, SQLSMALLINT schemaLength,
                                                    SQLCHAR* table, SQLSMALLINT tableLength,
                                                    SQLCHAR* column, SQLSMALLINT columnLength) {
  std::uintptr_t resumePoint = 0;
  auto* head = static_cast<BaseColumnPrivilegesInfo*>(resumedCatalogHead(&resumePoint));
  if (head == nullptr) {
    // The table is the one argument this call insists on, and it is checked before a head exists,
    // so a refused call pushes no result. A resumed call skips the check.
    if (table == nullptr) {
      addOdbcError(kStateNullPointer);
      return NxFailure;
    }
    head = new BaseColumnPrivilegesInfo(this);
    if (head == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    // Here just the column gets a pattern form. Schema and table are ordinary names in this call,
    // so a '%' in them is not prepared as a wildcard for the row filter.
    if (pushCatalogResult(head) != NxSuccess ||
        setCatalogColumns(8, kColumnPrivilegeColumns, 1) != NxSuccess ||
        prepareCatalogArgument(catalog, catalogLength, SQL_MAX_CATALOG_NAME_LEN, &head->m_catalog,
                               nullptr) != NxSuccess ||
        prepareCatalogArgument(schema, schemaLength, SQL_MAX_SCHEMA_NAME_LEN, &head->m_schema,
                               nullptr) != NxSuccess ||
        prepareCatalogArgument(table, tableLength, SQL_MAX_TABLE_NAME_LEN, &head->m_table,
                               nullptr) != NxSuccess ||
        prepareCatalogArgument(column, columnLength, SQL_MAX_COLUMN_NAME_LEN, &head->m_column,
                               &head->m_columnPattern) != NxSuccess) {
      return NxFailure;
    }
  }
  return runCatalogQuery(head, resumePoint, &BaseStatement::executeColPriv);
}

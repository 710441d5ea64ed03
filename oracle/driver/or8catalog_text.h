// The texts of the dictionary queries behind the Oracle driver's catalog functions.
//
// Every name and pattern the application gave reaches the server as a string literal in
// apostrophes with each inner apostrophe doubled (LIKE predicates carry "escape'\'", the
// driver's search-pattern escape); a database link, which stands in the text as a name, is
// accepted only when it consists of the characters of an unquoted link name; the table of
// SQLSpecialColumns is written as an identifier in double quotes. Texts grow as needed: no
// argument length can overrun them.
//
// Pure functions over the arguments and an Or8CatalogContext; they post nothing. Each returns
// NxFailure only when the text cannot grow (the caller posts the memory error), except
// appendDbLink, which also refuses a link that is not a link name.
#pragma once

#include <cstdint>

#include "errors/err.h"
#include "text/nxstring.h"

// What a query reads of the connection and the statement.
struct Or8CatalogContext {
  // The DBA views are readable: the queries read SYS.DBA_* instead of SYS.ALL_*.
  bool dba = false;
  // The suffix that follows every view name: "" or "@" and the database link.
  const char* link = "";
  // CatalogOptions is on: remarks and defaults are read.
  bool remarks = false;
  // The logon user name (upper case unless the logon gave it quoted); null counts as empty.
  const char* user = nullptr;
  // IgnoreDBAPrivileges: the DBA role adds no privilege rows.
  bool ignoreDbaPrivileges = false;
  // UseCurrentSchema: SQLProcedures without a schema lists the user's own procedures.
  bool useCurrentSchema = false;
  // The server's release is older than 7.3: it has no package members to list.
  bool below73 = false;
};

// Whether `catalog` can stand in a query as a database link name: not empty, and only
// letters, digits, "_", "$", "#" and ".".
bool or8IsDbLinkName(const char* catalog);

// The link suffix of a catalog argument into `suffix` (emptied first): nothing for an absent
// or empty catalog and for "%" (unless `metadataId`, SQL_ATTR_METADATA_ID, is on), else "@"
// and the catalog. *refused is set, and nothing written, when the catalog is not a link name.
NxStatus appendDbLink(NxString* suffix, const char* catalog, bool metadataId, bool* refused);

// `text` in apostrophes with inner apostrophes doubled; `length` bytes (default: up to NUL).
NxStatus or8AppendLiteral(NxString* out, const char* text);
NxStatus or8AppendLiteral(NxString* out, const char* text, std::uint32_t length);
// "escape'\'".
NxStatus appendLikeEscape(NxString* out);

// The owner of appendOwnerPredicate: a schema pattern, or the current user (written USER).
struct Or8Owner {
  const char* pattern = nullptr;  // null or empty: no owner predicate
  bool currentUser = false;       // " USER " in place of a pattern
};

// With an owner: `ownerPrefix`, the owner (" USER " unquoted, or the pattern as a literal),
// "escape'\'". With a non-empty `name`: `namePrefix`, the part of the name before its first
// "." (all of it without one) as a literal, "escape'\'".
NxStatus appendOwnerPredicate(NxString* out, const char* ownerPrefix, const char* namePrefix,
                              const Or8Owner& owner, const char* name);
// The same with the schema and name patterns, "PUBLIC" in place of the schema when
// `usePublic` is set.
NxStatus appendPublicOwnerPredicate(NxString* out, const char* ownerPrefix, const char* namePrefix,
                                    const char* schemaPattern, const char* namePattern,
                                    bool usePublic);

// The DBA-view probe: "select 1 from sys.dba_catalog" and the link suffix.
NxStatus or8DbaProbeQuery(NxString* out, const char* link);

// SQLTables in search mode: the owner and table patterns (null: none; an empty schema means
// "PUBLIC") and the type mask (BaseTableTypes bits; EveryType adds SYNONYM).
NxStatus or8TablesQuery(NxString* out, const Or8CatalogContext& context, const char* schemaPattern,
                        const char* tablePattern, std::uint32_t typeMask);
// SQLTables listing the schemas, and listing the catalogs (database links).
NxStatus or8SchemasQuery(NxString* out, const Or8CatalogContext& context);
NxStatus or8CatalogsQuery(NxString* out);

// SQLColumns over the schema, table and column patterns (null: none).
NxStatus or8ColumnsQuery(NxString* out, const Or8CatalogContext& context, const char* schemaPattern,
                         const char* tablePattern, const char* columnPattern);

// SQLStatistics of one table (schema null: the user's); `uniqueOnly` keeps unique indexes,
// `indexRowsOnly` leaves out the table's own statistics row.
NxStatus or8StatisticsQuery(NxString* out, const Or8CatalogContext& context, const char* schema,
                            const char* table, bool uniqueOnly, bool indexRowsOnly);

// SQLSpecialColumns' test of one table for ROWID: schema and catalog may be null.
// NxFailure also for a name that cannot be written as an identifier (an empty name).
NxStatus or8SpecialColumnsQuery(NxString* out, const char* catalog, const char* schema,
                                const char* table);

// SQLPrimaryKeys of one table (schema null: the user's).
NxStatus or8PrimaryKeysQuery(NxString* out, const Or8CatalogContext& context, const char* schema,
                             const char* table);
// SQLForeignKeys of a primary-key table, a foreign-key table, or both (null table: not given).
NxStatus or8ForeignKeysQuery(NxString* out, const Or8CatalogContext& context, const char* pkSchema,
                             const char* pkTable, const char* fkSchema, const char* fkTable);

// SQLColumnPrivileges of one table (schema null: the user's), column pattern null: all.
NxStatus or8ColumnPrivilegesQuery(NxString* out, const Or8CatalogContext& context,
                                  const char* schema, const char* table, const char* columnPattern);
// SQLTablePrivileges over the schema and table patterns (null: none).
NxStatus or8TablePrivilegesQuery(NxString* out, const Or8CatalogContext& context,
                                 const char* schemaPattern, const char* tablePattern);

// SQLProcedures over the schema and procedure patterns (null: none).
NxStatus or8ProceduresQuery(NxString* out, const Or8CatalogContext& context,
                            const char* schemaPattern, const char* procedurePattern);
// The objects whose arguments SQLProcedureColumns lists.
NxStatus or8ProcedureColumnsQuery(NxString* out, const Or8CatalogContext& context,
                                  const char* schemaPattern, const char* procedurePattern);

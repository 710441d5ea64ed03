// The privilege and procedure catalog hooks of the Oracle statement.
#include <cstring>
#include <new>

#include "catalog/basecatalog_privileges.h"
#include "catalog/basecatalog_procedures.h"
#include "connection/baseconn.h"
#include "errors/err.h"
#include "or8catalog_text.h"
#include "or8conn.h"
#include "or8stmt.h"

namespace {

// Runs the privilege and procedure listings. Each hook gives runCatalogFunction three things: the
// catalog argument, a builder that writes the dictionary query, and a shape array with the type
// and size of each result column. The builder casts the catalog info back to the structure of its
// own function, so m_catalogInfo must already be set and of the matching kind when a hook is
// called. Procedure columns need a second stage, for which executeProcCols also sets up the state
// that getCatalogData reads later.
constexpr Or8ShapeColumn COLUMN_PRIVILEGES_SHAPE[] = {
    {Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 30},
    {Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 40}, {Or8Type::Varchar2, 40},
    {Or8Type::Varchar2, 3}};
// The same as the column privileges shape with one of the two 40-wide entries gone. The hooks take
// the length with countOf, so an added entry is counted by itself.
constexpr Or8ShapeColumn TABLE_PRIVILEGES_SHAPE[] = {
    {Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 30},
    {Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 40}, {Or8Type::Varchar2, 3}};
constexpr Or8ShapeColumn PROCEDURES_SHAPE[] = {{Or8Type::Varchar2, 30},
                                               {Or8Type::Varchar2, 30},
                                               {Or8Type::Varchar2, 8},
                                               {Or8Type::Varchar2, 40}};
constexpr Or8ShapeColumn PROCEDURE_COLUMNS_SHAPE[] = {
    {Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 15}};


}  // namespace

// The builder captures nothing and gets the info as a parameter, which is why it repeats the cast
// made for the catalog argument.
NxStatus Or8Statement::executeColPriv() {
  return runCatalogFunction(
      static_cast<const BaseColumnPrivilegesInfo*>(m_catalogInfo)->m_catalog,
      [](NxString* out, const Or8CatalogContext& context, const BaseCatalogInfo* info) {
        const auto* head = static_cast<const BaseColumnPrivilegesInfo*>(info);
        return or8ColumnPrivilegesQuery(out, context, head->m_schema, head->m_table,
                                        head->m_columnPattern);
      },
      COLUMN_PRIVILEGES_SHAPE, countOf(COLUMN_PRIVILEGES_SHAPE));
}

// Here the query gets a schema pattern and a table pattern, whereas executeColPriv passes m_schema
// and m_table and a pattern for the column alone.
NxStatus Or8Statement::executeTablePriv() {
  return runCatalogFunction(
      static_cast<const BaseTablePrivilegesInfo*>(m_catalogInfo)->m_catalog,
      [](NxString* out, const Or8CatalogContext& context, const BaseCatalogInfo* info) {
        const auto* head = static_cast<const BaseTablePrivilegesInfo*>(info);
        return or8TablePrivilegesQuery(out, context, head->m_schemaPattern, head->m_tablePattern);
      },
      TABLE_PRIVILEGES_SHAPE, countOf(TABLE_PRIVILEGES_SHAPE));
}

NxStatus Or8Statement::executeProcedures() {
  return runCatalogFunction(
      static_cast<const BaseProceduresInfo*>(m_catalogInfo)->m_catalog,
      [](NxString* out, const Or8CatalogContext& context, const BaseCatalogInfo* info) {
        const auto* head = static_cast<const BaseProceduresInfo*>(info);
        return or8ProceduresQuery(out, context, head->m_schemaPattern, head->m_procedurePattern);
      },
      PROCEDURES_SHAPE, countOf(PROCEDURES_SHAPE));
}

// The query lists only the objects, and their arguments are walked during the fetch. When it
// fails, the hook returns before it touches the walk state below.
NxStatus Or8Statement::executeProcCols() {
  if (runCatalogFunction(
          static_cast<const BaseProcedureColumnsInfo*>(m_catalogInfo)->m_catalog,
          [](NxString* out, const Or8CatalogContext& context, const BaseCatalogInfo* info) {
            const auto* head = static_cast<const BaseProcedureColumnsInfo*>(info);
            return or8ProcedureColumnsQuery(out, context, head->m_schemaPattern,
                                            head->m_procedurePattern);
          },
          PROCEDURE_COLUMNS_SHAPE, countOf(PROCEDURE_COLUMNS_SHAPE)) != NxSuccess) {
    return NxFailure;
  }
  // The walk over the listed objects' arguments starts afresh (the fetch fills it).
  releaseProcColsState();
  // The old state has to be released first, or this assignment would lose the only pointer to it.
  // The statement keeps the new one until releaseProcColsState.
  procColsState = new Or8ProcColsState();
  if (procColsState == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  return NxSuccess;
}

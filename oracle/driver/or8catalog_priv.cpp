// The privilege and procedure catalog hooks of the Oracle statement.
#include <cstring>
#include <new>

#include "basecatalog_privileges.h"
#include "basecatalog_procedures.h"
#include "baseconn.h"
#include "err.h"
#include "or8catalog_text.h"
#include "or8conn.h"
#include "or8stmt.h"

namespace {

constexpr std::uint16_t STATE_GENERAL_ERROR = 60;

constexpr Or8ShapeColumn COLUMN_PRIVILEGES_SHAPE[] = {
    {Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 30},
    {Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 40}, {Or8Type::Varchar2, 40},
    {Or8Type::Varchar2, 3}};
constexpr Or8ShapeColumn TABLE_PRIVILEGES_SHAPE[] = {
    {Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 30},
    {Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 40}, {Or8Type::Varchar2, 3}};
constexpr Or8ShapeColumn PROCEDURES_SHAPE[] = {{Or8Type::Varchar2, 30},
                                               {Or8Type::Varchar2, 30},
                                               {Or8Type::Varchar2, 8},
                                               {Or8Type::Varchar2, 40}};
constexpr Or8ShapeColumn PROCEDURE_COLUMNS_SHAPE[] = {
    {Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 30}, {Or8Type::Varchar2, 15}};

template <std::size_t N>
constexpr std::uint16_t countOf(const Or8ShapeColumn (&)[N]) {
  return static_cast<std::uint16_t>(N);
}

const char* catalogValueOf(const char* catalog) {
  return catalog == nullptr || std::strcmp(catalog, "%") == 0 ? "" : catalog;
}

}  // namespace

const char* Or8Statement::privilegeOrProcedureCatalog() const {
  const BaseCatalogInfo* head = m_catalogInfo;
  switch (head->m_kind) {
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

NxStatus Or8Statement::executeColPriv() {
  auto* head = static_cast<BaseColumnPrivilegesInfo*>(m_catalogInfo);
  NxString link;
  bool dba = false;
  if (startCatalogQuery(head->m_catalog, &link, &dba) != NxSuccess) return NxFailure;
  NxString text;
  return runShapedQuery(or8ColumnPrivilegesQuery(&text, catalogContext(link, dba), head->m_schema,
                                                 head->m_table, head->m_columnPattern),
                        &text, COLUMN_PRIVILEGES_SHAPE, countOf(COLUMN_PRIVILEGES_SHAPE));
}

NxStatus Or8Statement::executeTablePriv() {
  auto* head = static_cast<BaseTablePrivilegesInfo*>(m_catalogInfo);
  NxString link;
  bool dba = false;
  if (startCatalogQuery(head->m_catalog, &link, &dba) != NxSuccess) return NxFailure;
  NxString text;
  return runShapedQuery(or8TablePrivilegesQuery(&text, catalogContext(link, dba),
                                                head->m_schemaPattern, head->m_tablePattern),
                        &text, TABLE_PRIVILEGES_SHAPE, countOf(TABLE_PRIVILEGES_SHAPE));
}

NxStatus Or8Statement::executeProcedures() {
  auto* head = static_cast<BaseProceduresInfo*>(m_catalogInfo);
  NxString link;
  bool dba = false;
  if (startCatalogQuery(head->m_catalog, &link, &dba) != NxSuccess) return NxFailure;
  NxString text;
  return runShapedQuery(or8ProceduresQuery(&text, catalogContext(link, dba),
                                           head->m_schemaPattern, head->m_procedurePattern),
                        &text, PROCEDURES_SHAPE, countOf(PROCEDURES_SHAPE));
}

NxStatus Or8Statement::executeProcCols() {
  auto* head = static_cast<BaseProcedureColumnsInfo*>(m_catalogInfo);
  NxString link;
  bool dba = false;
  if (startCatalogQuery(head->m_catalog, &link, &dba) != NxSuccess) return NxFailure;
  NxString text;
  if (runShapedQuery(or8ProcedureColumnsQuery(&text, catalogContext(link, dba),
                                              head->m_schemaPattern, head->m_procedurePattern),
                     &text, PROCEDURE_COLUMNS_SHAPE,
                     countOf(PROCEDURE_COLUMNS_SHAPE)) != NxSuccess) {
    return NxFailure;
  }
  // The walk over the listed objects' arguments starts afresh (the fetch fills it).
  releaseProcColsState();
  procColsState = new Or8ProcColsState();
  if (procColsState == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  return NxSuccess;
}

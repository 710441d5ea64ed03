// The results of SQLProcedures and SQLProcedureColumns: their heads with the prepared arguments
// that executeProcedures and executeProcCols read, and their rows.
#pragma once

#include <cstdint>

#include "catalog/basecatalog.h"

class DRVBASE_API BaseProceduresInfo : public BaseCatalogInfo {
 public:
  explicit BaseProceduresInfo(BaseStatement* statement);
  ~BaseProceduresInfo() override;

  NxStatus readDriverRow() override;
  NxStatus getColumnData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) override;

  // Exact forms (null: not given) and pattern forms (null: no restriction), owned.
  char* m_catalog = nullptr;
  char* m_schema = nullptr;
  char* m_procedure = nullptr;
  char* m_schemaPattern = nullptr;
  char* m_procedurePattern = nullptr;
};

// One procedure; texts null for NULL.
class DRVBASE_API ProcsRowInfo : public NxObject {
 public:
  ProcsRowInfo() = default;
  ~ProcsRowInfo() override;
  ProcsRowInfo(const ProcsRowInfo&) = delete;
  ProcsRowInfo& operator=(const ProcsRowInfo&) = delete;

  // By catalog, schema and name (the catalog collation).
  std::int16_t compare(const NxObject* other) const override;

  char* m_catalog = nullptr;
  char* m_schema = nullptr;
  char* m_procedure = nullptr;
  char* m_remarks = nullptr;
  std::int16_t m_type = SQL_PT_UNKNOWN;
};

class DRVBASE_API BaseProcedureColumnsInfo : public BaseCatalogInfo {
 public:
  explicit BaseProcedureColumnsInfo(BaseStatement* statement);
  ~BaseProcedureColumnsInfo() override;

  NxStatus readDriverRow() override;
  NxStatus getColumnData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) override;

  // Exact forms (null: not given) and pattern forms (null: no restriction), owned.
  char* m_catalog = nullptr;
  char* m_schema = nullptr;
  char* m_procedure = nullptr;
  char* m_column = nullptr;
  char* m_schemaPattern = nullptr;
  char* m_procedurePattern = nullptr;
  char* m_columnPattern = nullptr;

  // The numbering of parameters the driver leaves without an ordinal: the procedure of the
  // previous driver row (whether or not the filter kept it; owned copies) and the position of
  // the last parameter counted in it.
  bool m_hasPrevious = false;
  char* m_previousCatalog = nullptr;
  char* m_previousSchema = nullptr;
  char* m_previousProcedure = nullptr;
  std::int16_t m_counter = 0;
};

// One parameter, return value or result column; texts null for NULL.
class DRVBASE_API ProcColsRowInfo : public NxObject {
 public:
  ProcColsRowInfo() = default;
  ~ProcColsRowInfo() override;
  ProcColsRowInfo(const ProcColsRowInfo&) = delete;
  ProcColsRowInfo& operator=(const ProcColsRowInfo&) = delete;

  // By catalog, schema and procedure name (the catalog collation), then the return value before
  // the parameters (input, input-output and output alike) before the result columns before
  // anything else, then the ordinal; rows equal on all keep their order of arrival.
  std::int16_t compare(const NxObject* other) const override;

  char* m_catalog = nullptr;
  char* m_schema = nullptr;
  char* m_procedure = nullptr;
  char* m_column = nullptr;
  std::int16_t m_columnType = 0;
  std::int16_t m_dataType = 0;
  char* m_typeName = nullptr;
  std::int32_t m_columnSize = 0;
  std::int32_t m_bufferLength = 0;
  std::int16_t m_decimalDigits = 0;
  std::int16_t m_radix = 0;
  std::int16_t m_nullable = 0;
  char* m_remarks = nullptr;
  char* m_default = nullptr;
  std::int16_t m_ordinal = 0;
  char* m_isNullable = nullptr;
};

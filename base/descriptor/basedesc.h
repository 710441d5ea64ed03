// Descriptors: the metadata of result columns and statement parameters, and the records that
// hold it.
//
// Every statement owns four implicit descriptors: the application row and parameter
// descriptors (ARD, APD, both BaseAXD), the implementation row descriptor (IRD, BaseIRD) and the
// implementation parameter descriptor (IPD, BaseIPD), plus a second IPD that SQLDescribeParam
// fills. An application may allocate explicit descriptors (BaseAXD) on a connection and make a
// statement use one as its ARD or APD; the connection's descriptor list owns them. A
// current-of-cursor descriptor (BaseCofC) carries the key values of the row that an emulated
// positioned statement refers to.
//
// Records are numbered from 0, the bookmark record, which always exists; SQL_DESC_COUNT is the
// highest record number. A descriptor owns its records; the WR classes hold record 0 inside the
// object. The framework and the drivers read and write the records' fields directly.
//
// Widths follow the ODBC headers of 64-bit Linux: lengths and sizes are SQLLEN or SQLULEN,
// length and indicator arrays hold SQLLEN elements, pointers are pointer-sized.
//
// A descriptor's ODBC operations run between its standardEntrance and standardExit, which take
// only the connection-level lock of the thread capability (none under ThreadSafe).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "base_export.h"
#include "connection/baseentrance.h"
#include "diagnostics/baseerr.h"
#include "descriptor/basetypeinfo.h"
#include "containers/nxarray.h"
#include "threads/nxcriticalsection.h"
#include "containers/nxlist.h"

class BaseConnection;
class BaseDescriptor;
class BaseStatement;

// ODBC function ids of the descriptor operations.
constexpr std::uint16_t BASE_API_SQLCOPYDESC = 1004;
constexpr std::uint16_t BASE_API_SQLFREEDESC = 1006;
constexpr std::uint16_t BASE_API_SQLGETDESCFIELD = 1008;
constexpr std::uint16_t BASE_API_SQLGETDESCREC = 1009;
constexpr std::uint16_t BASE_API_SQLSETDESCFIELD = 1017;
constexpr std::uint16_t BASE_API_SQLSETDESCREC = 1018;

// The highest record number a descriptor can hold (SQL_DESC_COUNT is an SQLSMALLINT).
constexpr SQLSMALLINT BASE_MAX_RECORD = 32767;

// Bits of BaseRecord::m_flags (the column and parameter properties).
namespace BaseRecFlags {
constexpr std::uint16_t Unsigned = 0x1;
constexpr std::uint16_t NoSign = 0x2;  // a NUMERIC or DECIMAL display size has no sign place
constexpr std::uint16_t CaseSensitive = 0x4;
constexpr std::uint16_t FixedPrecScale = 0x8;
constexpr std::uint16_t AutoUnique = 0x10;
constexpr std::uint16_t Named = 0x20;    // a named parameter
constexpr std::uint16_t AppMark = 0x40;  // kept by copies between application records
constexpr std::uint16_t RowVersion = 0x80;
}  // namespace BaseRecFlags

// Bits of BaseRecord::m_recordFlags.
namespace BaseRecordFlags {
constexpr std::uint32_t NameNotOwned = 0x1;
constexpr std::uint32_t NewBinding = 0x2;  // bound by SQLBindCol, not yet taken over by a fetch
}  // namespace BaseRecordFlags

// Where one row of a bound array lies: the record's pointers moved to that row.
struct BaseRowAddresses {
  SQLPOINTER data;
  SQLLEN* indicator;
  SQLLEN* octetLength;
};

class DRVBASE_API BaseRecord : public NxObject {
 public:
  explicit BaseRecord(BaseDescriptor* owner) : m_owner(owner) {}
  // Frees the name unless it is not owned.
  ~BaseRecord() override;
  BaseRecord(const BaseRecord&) = delete;
  BaseRecord& operator=(const BaseRecord&) = delete;

  // Copies what a record of `source`'s descriptor kind gives a record of this one's (see the
  // class bodies); each class chains to its base first. NxFailure when memory runs out (the
  // allocator's error is posted); the fields copied so far stay.
  virtual NxStatus copy(const BaseRecord& source);

  // Whether the record has a type (the consistency check of an implementation record).
  bool hasType() const { return m_type != 0; }

  // Replaces the owned name by a copy of `length` bytes of `text` (null: no name). NxFailure,
  // with the memory error posted and the old name kept, when memory runs out.
  NxStatus setName(const char* text, std::size_t length);
  // The name, "" when there is none.
  const char* name() const { return m_name != nullptr ? m_name : ""; }

  std::uint16_t m_flags = 0;
  SQLPOINTER m_dataPtr = nullptr;
  SQLSMALLINT m_intervalCode = 0;
  SQLINTEGER m_intervalPrecision = 0;
  SQLLEN* m_indicatorPtr = nullptr;
  SQLULEN m_length = 0;
  char* m_name = nullptr;
  SQLSMALLINT m_nullable = 0;
  SQLLEN m_octetLength = 0;
  SQLLEN* m_octetLengthPtr = nullptr;
  // For a parameter of a long type, the most bytes that data at execution may collect.
  SQLLEN m_longDataLimit = 0;
  SQLSMALLINT m_precision = 0;
  SQLSMALLINT m_scale = 0;
  // The concise SQL type of an implementation record, the concise C type of an application one.
  SQLSMALLINT m_type = 0;
  BaseDescriptor* m_owner;
  std::uint32_t m_recordFlags = 0;
};

class DRVBASE_API BaseAXDRecord : public BaseRecord {
 public:
  // Type and concise type SQL_C_DEFAULT.
  explicit BaseAXDRecord(BaseDescriptor* owner);
  NxStatus copy(const BaseRecord& source) override;

  // The data, indicator and octet-length pointers of row `row` of a bound array, moved by the
  // value the descriptor's SQL_DESC_BIND_OFFSET_PTR points at and, for row-wise binding
  // (rowSize not 0), by rowSize bytes a row; for column-wise binding (rowSize 0) the data
  // pointer moves by the octet length and the length and indicator pointers by one SQLLEN
  // element a row (an indicator that is the octet-length pointer stays that pointer). Null
  // pointers stay null. The record is not changed, so statements sharing a descriptor may
  // compute their rows at the same time.
  BaseRowAddresses rowAddresses(SQLULEN rowSize, SQLULEN row) const;
  // The same with the descriptor's bind offset given, read once by a caller of many records.
  BaseRowAddresses rowAddresses(SQLULEN rowSize, SQLULEN row, SQLLEN offset) const;
  // What SQLBindCol and SQLBindParameter record: C type and concise type `cType` with its
  // datetime interval code, the data pointer, both the octet-length and the indicator pointer
  // `lengthOrIndicator`, and the octet length (its low 16 bits also as the precision).
  void bindBuffer(SQLSMALLINT cType, SQLPOINTER data, SQLLEN octetLength,
                  SQLLEN* lengthOrIndicator);

  SQLSMALLINT m_conciseType = SQL_C_DEFAULT;  // every writer keeps it equal to m_type
};

class DRVBASE_API BaseIXDRecord : public BaseRecord {
 public:
  // Bits of m_ixdFlags.
  static constexpr std::uint32_t RowOwned = 0x1;

  explicit BaseIXDRecord(BaseDescriptor* owner) : BaseRecord(owner) {}
  // Frees the collection buffer and an owned type-information row.
  ~BaseIXDRecord() override;
  NxStatus copy(const BaseRecord& source) override;

  // Change one value of the record's type-information row; a shared row is first replaced by
  // an owned copy. NxFailure when memory runs out, the record unchanged.
  NxStatus setTypeName(const char* text);
  NxStatus setLocalTypeNameID(std::uint16_t id);
  // Points the record at a type-information row that it does not own (null: none), freeing a
  // row it owned.
  void setSharedTypeInfo(const BaseTypeInfoRow* row);

  // Drops the collection buffer (collected length 0).
  void freeCollection();

  // Data at execution gathered by SQLPutData: its length (-1: NULL), the buffer and its size.
  SQLLEN m_collectedLength = 0;
  void* m_collectionBuffer = nullptr;  // ramAlloc, owned
  SQLLEN m_collectionSize = 0;
  const BaseTypeInfoRow* m_typeInfo = nullptr;
  std::uint32_t m_ixdFlags = 0;

 protected:
  // Makes the row owned: a copy of the shared row (or an empty row) with its texts duplicated.
  NxStatus ownTypeInfo();
  BaseTypeInfoRow* ownedTypeInfo() { return const_cast<BaseTypeInfoRow*>(m_typeInfo); }
  // Replaces one text of the owned row by a copy of `text`.
  NxStatus setRowText(const char* BaseTypeInfoRow::*field, const char* text);

 private:
  void freeTypeInfo();
};

class DRVBASE_API BaseIRDRecord : public BaseIXDRecord {
 public:
  // Bits of m_irdFlags: a text that is not owned, and the key-column mark.
  static constexpr std::uint32_t CatalogNotOwned = 0x1;
  static constexpr std::uint32_t SchemaNotOwned = 0x2;
  static constexpr std::uint32_t TableNotOwned = 0x4;
  static constexpr std::uint32_t BaseColumnNotOwned = 0x8;
  static constexpr std::uint32_t LabelNotOwned = 0x10;
  static constexpr std::uint32_t KeyColumn = 0x20;

  // SQL_DESC_LENGTH -11 until the driver describes the column.
  explicit BaseIRDRecord(BaseDescriptor* owner);
  // Frees the owned texts and the value buffers the data, indicator and octet-length pointers
  // point at (the last two once when they are the same).
  ~BaseIRDRecord() override;
  NxStatus copy(const BaseRecord& source) override;

  NxStatus setLiteralPrefix(const char* text);
  NxStatus setLiteralSuffix(const char* text);

  // The base column name, catalog, label, schema and table name, "" when absent.
  static const char* text(const char* value) { return value != nullptr ? value : ""; }

  char* m_baseColumnName = nullptr;
  char* m_catalogName = nullptr;
  char* m_label = nullptr;
  char* m_schemaName = nullptr;
  SQLSMALLINT m_searchable = 0;
  char* m_tableName = nullptr;  // also SQL_DESC_BASE_TABLE_NAME
  SQLSMALLINT m_updatable = 0;
  std::uint32_t m_irdFlags = 0;

 private:
  void freeTexts();
};

class DRVBASE_API BaseIPDRecord : public BaseIXDRecord {
 public:
  // Bits of m_ipdFlags.
  static constexpr std::uint32_t BindingChecked = 0x1;
  static constexpr std::uint32_t BoundAsInput = 0x2;  // asked for input-output

  // Both parameter types SQL_PARAM_INPUT, the parameter number `number`.
  BaseIPDRecord(BaseDescriptor* owner, SQLSMALLINT number);
  NxStatus copy(const BaseRecord& source) override;

  // What the drivers read while executing, from the statement's current APD record of the same
  // parameter number (none: null, 0): its C type (SQL_C_DEFAULT: the default C type of the
  // parameter's SQL type), data, indicator and octet-length pointers, and octet length.
  virtual SQLSMALLINT getCType();
  virtual SQLPOINTER getParamBuf();
  virtual SQLLEN* getParamIndicator();
  virtual SQLLEN* getParamLen();
  virtual SQLLEN getParamMaxLen();
  // Per-parameter data of the driver; none in the framework.
  virtual void* getDriverInfo();

  // The description the parameter had at the statement's last execution.
  struct SavedDescription {
    SQLSMALLINT parameterType;
    SQLSMALLINT type;
    SQLSMALLINT precision;
    SQLSMALLINT scale;
  };

  SQLSMALLINT m_effectiveParamType = SQL_PARAM_INPUT;
  SavedDescription m_saved = {};
  SQLSMALLINT m_paramNumber;
  SQLSMALLINT m_paramType = SQL_PARAM_INPUT;  // as the application gave it
  SQLSMALLINT m_paramPrecision = 0;           // what SQL_DESC_PRECISION answers on an IPD
  SQLSMALLINT m_paramScale = 0;
  std::uint32_t m_ipdFlags = 0;
  // For a long SQL type, the most bytes the driver is told to expect of the value (set by the
  // execution for each set; 0 for other types).
  SQLLEN m_maxDriverLength = 0;

 private:
  BaseAXDRecord* appRecord();
  // The APD record's data, indicator and octet-length pointers, at the statement's current
  // parameter set while the execution hands that set to the driver.
  BaseRowAddresses currentAddresses();
};

class DRVBASE_API BaseCofCRecord : public BaseIPDRecord {
 public:
  // Bits of m_cofcFlags.
  static constexpr std::uint32_t Like = 0x1;
  static constexpr std::uint32_t IsNull = 0x2;

  // Parameter number -1.
  explicit BaseCofCRecord(BaseDescriptor* owner);
  ~BaseCofCRecord() override;
  NxStatus copy(const BaseRecord& source) override;

  // Answered from the record's own value: its C type, its buffer, no indicator, its length, its
  // buffer size, no driver data.
  SQLSMALLINT getCType() override { return m_cType; }
  SQLPOINTER getParamBuf() override { return m_value; }
  SQLLEN* getParamIndicator() override { return nullptr; }
  SQLLEN* getParamLen() override { return &m_valueLength; }
  SQLLEN getParamMaxLen() override { return m_bufferSize; }
  void* getDriverInfo() override { return nullptr; }

  void* m_value = nullptr;  // ramAlloc, owned
  SQLLEN m_bufferSize = 0;
  SQLSMALLINT m_cType = 0;
  std::uint16_t m_sourceColumn = 0;
  std::uint32_t m_operatorPosition = 0;
  SQLLEN m_valueLength = 0;
  std::uint32_t m_cofcFlags = 0;
};

// Bits of BaseDescriptor::m_flags.
namespace BaseDescFlags {
constexpr std::uint32_t Implicit = 0x1;
constexpr std::uint32_t Implementation = 0x2;
constexpr std::uint32_t Row = 0x4;          // with Implementation: an IRD
constexpr std::uint32_t ImplicitApd = 0x8;  // the statement's implicit APD
}  // namespace BaseDescFlags

class DRVBASE_API BaseDescriptor : public NxNode {
 public:
  // An implicit descriptor belongs to its statement; an explicit one is appended to the
  // connection's descriptor list, which owns it from then on. The record array is empty: the
  // WR classes put their record 0 in, the others make it with setCount(0).
  BaseDescriptor(BaseConnection* connection, bool implicit, bool implementation);
  // Deletes the records (never an embedded record 0). An explicit descriptor first gives every
  // statement of its connection that uses it as ARD or APD its implicit one back (and the
  // statement rebinds its columns), then leaves the connection's list.
  ~BaseDescriptor() override;
  BaseDescriptor(const BaseDescriptor&) = delete;
  BaseDescriptor& operator=(const BaseDescriptor&) = delete;

  // ---- The ODBC operations (the field operations in basedesc_fields.cpp).

  // Copies `source` into this descriptor. Into an IRD: HY016. From an IRD: the statement must be
  // prepared or executed (HY007) and describes its result first.
  virtual SQLRETURN SQLCopyDesc(BaseDescriptor* source);
  // SQL_ERROR for an implicit descriptor, which stays; SQL_SUCCESS for an explicit one, which
  // the caller then deletes.
  virtual SQLRETURN SQLFreeDesc();
  // ODBC SQLGetDescField: integers and pointers in their ODBC width regardless of
  // bufferLength (nothing is written through a null valuePtr); texts cut to bufferLength - 1
  // bytes and terminated without a warning, their full length in *stringLength.
  virtual SQLRETURN SQLGetDescField(SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                                    SQLINTEGER bufferLength, SQLINTEGER* stringLength);
  // The wide-character operations (basedesc_wide.cpp; basewide.h has the rules they share): the
  // text fields in UCS-2, lengths in bytes; every other field as the 8-bit operation has it.
  virtual SQLRETURN SQLGetDescFieldW(SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                                     SQLINTEGER bufferLength, SQLINTEGER* stringLength);
  virtual SQLRETURN SQLGetDescRec(SQLSMALLINT record, SQLCHAR* name, SQLSMALLINT bufferLength,
                                  SQLSMALLINT* stringLength, SQLSMALLINT* type,
                                  SQLSMALLINT* subType, SQLLEN* length, SQLSMALLINT* precision,
                                  SQLSMALLINT* scale, SQLSMALLINT* nullable);
  // The name in UCS-2, its buffer and length in UCS-2 units.
  virtual SQLRETURN SQLGetDescRecW(SQLSMALLINT record, SQLWCHAR* name, SQLSMALLINT bufferLength,
                                   SQLSMALLINT* stringLength, SQLSMALLINT* type,
                                   SQLSMALLINT* subType, SQLLEN* length, SQLSMALLINT* precision,
                                   SQLSMALLINT* scale, SQLSMALLINT* nullable);
  // ODBC SQLSetDescField: `value` is the integer or pointer itself, or the text of SQL_DESC_NAME
  // (bufferLength bytes or SQL_NTS). A record number above the highest extends the records
  // first, even when the call then fails.
  virtual SQLRETURN SQLSetDescField(SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                                    SQLINTEGER bufferLength);
  // SQL_DESC_NAME in UCS-2 (`bufferLength` bytes or SQL_NTS); other fields unchanged.
  virtual SQLRETURN SQLSetDescFieldW(SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                                     SQLINTEGER bufferLength);
  virtual SQLRETURN SQLSetDescRec(SQLSMALLINT record, SQLSMALLINT type, SQLSMALLINT subType,
                                  SQLLEN length, SQLSMALLINT precision, SQLSMALLINT scale,
                                  SQLPOINTER data, SQLLEN* stringLength, SQLLEN* indicator);

  // ---- Records.

  // An empty record of the descriptor's class for record `number`, owned by the caller until it
  // is put in the array. NxFailure when memory runs out (the memory error posted).
  virtual NxStatus allocRecord(SQLSMALLINT number, BaseRecord** record);
  // Copies the header and the records of `source`; see the class bodies. NxFailure on the first
  // record that fails (the records copied so far stay).
  virtual NxStatus copy(BaseDescriptor* source);

  // Makes the array hold records 0 to `highest` (at most BASE_MAX_RECORD): surplus records are
  // deleted, missing ones made by allocRecord. NxFailure (memory error posted) when a record or
  // the array cannot be made; the array then ends before the failing number.
  NxStatus setCount(SQLSMALLINT highest);
  // setCount(count - 1) for a count above 0; 0 deletes every record, record 0 included (an
  // embedded record 0 is only taken out of the array).
  NxStatus setTrueCount(SQLSMALLINT count);
  // The highest record number (SQL_DESC_COUNT); -1 when not even record 0 exists.
  SQLSMALLINT highestRecord() const { return static_cast<SQLSMALLINT>(m_records.count()) - 1; }
  // Record `number`, null beyond the array.
  BaseRecord* record(SQLSMALLINT number) const {
    return number >= 0 && static_cast<std::uint32_t>(number) < m_records.count()
               ? static_cast<BaseRecord*>(m_records.at(static_cast<std::uint32_t>(number)))
               : nullptr;
  }

  // ---- The call bracket.
  //
  // standardEntrance: a call on a thread already inside a call on this descriptor takes nothing
  // (nesting is counted); otherwise it takes the connection-level lock of the thread capability
  // (none under ThreadSafe), empties the descriptor's diagnostics, makes them the thread's
  // current list with `functionId` recorded, and points PTH_UNICODE_INFO at the descriptor's
  // character-set record (the connection's modes, the second only for a wide call). Always
  // succeeds. standardExit undoes exactly that: the displaced record and list come back,
  // SQL_SUCCESS becomes SQL_SUCCESS_WITH_INFO when only warnings were posted, the records are
  // sorted and the lock is released.
  NxStatus standardEntrance(std::uint16_t functionId, std::uint32_t wide);
  SQLRETURN standardExit(SQLRETURN rc, std::uint32_t wide);

  // ---- Kinds.
  bool isImplicit() const { return (m_flags & BaseDescFlags::Implicit) != 0; }
  bool isImplementation() const { return (m_flags & BaseDescFlags::Implementation) != 0; }
  bool isApplication() const { return !isImplementation(); }
  bool isIRD() const {
    const std::uint32_t both = BaseDescFlags::Implementation | BaseDescFlags::Row;
    return (m_flags & both) == both;
  }
  bool isIPD() const { return isImplementation() && !isIRD(); }
  // The statement of an implementation descriptor; null for the others.
  virtual BaseStatement* statement() const { return nullptr; }

  BaseConnection* m_connection;
  BaseErrorList m_errorList;
  SQLUSMALLINT* m_arrayStatusPtr = nullptr;
  NxArray m_records;  // BaseRecord pointers by record number
  std::uint32_t m_flags = 0;

 protected:
  // The WR classes: `record` is part of the object and becomes record 0.
  void embedRecordZero(BaseRecord* record);
  // Deletes the records from `from` on, an embedded record only taken out.
  void dropRecords(std::uint32_t from);

 private:
  // The field operations' parts (basedesc_fields.cpp).
  NxStatus describeIfIRD();
  SQLRETURN getField(SQLSMALLINT number, SQLSMALLINT field, SQLPOINTER value,
                     SQLINTEGER bufferLength, SQLINTEGER* stringLength);
  NxStatus setField(SQLSMALLINT number, SQLSMALLINT field, SQLPOINTER value,
                    SQLINTEGER bufferLength);
  // Frees the user list of an application descriptor (its statements re-check their bindings).
  void recheckBindings();

  BaseRecord* m_embeddedRecord = nullptr;

  // The running call. Only the thread that holds the call's lock (or, without a lock, the one
  // thread that uses the descriptor) writes them.
  nxUnicodeInfo m_unicodeInfo = {};
  void* m_displacedUnicodeInfo = nullptr;
  NxCriticalSection* m_callLock = nullptr;
  std::uint32_t m_callDepth = 0;
};

// An application descriptor: an ARD, an APD or an explicit descriptor.
class DRVBASE_API BaseAXD : public BaseDescriptor {
 public:
  BaseAXD(BaseConnection* connection, bool implicit);
  // Frees the user list.
  ~BaseAXD() override;

  NxStatus allocRecord(SQLSMALLINT number, BaseRecord** record) override;
  // Adds, from an application source, its array size, bind offset pointer and bind type.
  NxStatus copy(BaseDescriptor* source) override;

  // The user list: the statements that have checked their bindings against this descriptor.
  // addStatement posts the memory error and fails when the list cannot grow.
  bool isUsedByStatement(const BaseStatement* statement) const;
  NxStatus addStatement(BaseStatement* statement);
  // Takes a statement off the list (a statement leaving the descriptor, or being freed).
  void removeStatement(const BaseStatement* statement);
  // Empties the list: every statement re-checks its bindings before its next fetch.
  void freeUserList();
  // The mark of the list's state: it takes a new value, never given before to any descriptor,
  // whenever a statement goes off the list, so that a statement that saw itself added under a
  // mark is still on the list while the mark stands (read without the list's lock).
  std::uint64_t userListMark() const { return m_userListMark.load(std::memory_order_acquire); }

  SQLULEN m_arraySize = 1;
  SQLLEN* m_bindOffsetPtr = nullptr;
  SQLULEN m_bindType = SQL_BIND_BY_COLUMN;  // otherwise the row size in bytes

 private:
  BaseStatement** m_users = nullptr;  // ramAlloc, null-terminated
  std::uint32_t m_userCount = 0;
  std::uint32_t m_userRoom = 0;
  std::atomic<std::uint64_t> m_userListMark;
};

// Inline: a fetch computes it for every bound value.
inline BaseRowAddresses BaseAXDRecord::rowAddresses(SQLULEN rowSize, SQLULEN row) const {
  const auto* descriptor = static_cast<const BaseAXD*>(m_owner);
  return rowAddresses(rowSize, row,
                      descriptor->m_bindOffsetPtr != nullptr ? *descriptor->m_bindOffsetPtr : 0);
}

inline BaseRowAddresses BaseAXDRecord::rowAddresses(SQLULEN rowSize, SQLULEN row,
                                                    SQLLEN offset) const {
  const auto r = static_cast<SQLLEN>(row);
  auto moved = [](void* pointer, SQLLEN by) {
    return pointer != nullptr ? static_cast<char*>(pointer) + by : nullptr;
  };
  if (rowSize != 0) {
    const SQLLEN displacement = offset + static_cast<SQLLEN>(rowSize) * r;
    return {moved(m_dataPtr, displacement),
            reinterpret_cast<SQLLEN*>(moved(m_indicatorPtr, displacement)),
            reinterpret_cast<SQLLEN*>(moved(m_octetLengthPtr, displacement))};
  }
  const SQLLEN lengths = offset + static_cast<SQLLEN>(sizeof(SQLLEN)) * r;
  auto* octetLength = reinterpret_cast<SQLLEN*>(moved(m_octetLengthPtr, lengths));
  return {moved(m_dataPtr, offset + m_octetLength * r),
          m_indicatorPtr == m_octetLengthPtr
              ? octetLength
              : reinterpret_cast<SQLLEN*>(moved(m_indicatorPtr, lengths)),
          octetLength};
}

// The form of every ARD, APD and explicit descriptor: record 0 (types SQL_C_DEFAULT) inside.
class DRVBASE_API BaseAXDWR : public BaseAXD {
 public:
  // `parameters`: the statement's implicit APD.
  BaseAXDWR(BaseConnection* connection, bool implicit, bool parameters = false);
  ~BaseAXDWR() override;

 private:
  BaseAXDRecord m_record0;
};

// An implementation descriptor of a statement.
class DRVBASE_API BaseIXD : public BaseDescriptor {
 public:
  BaseIXD(BaseConnection* connection, BaseStatement* statement);
  // Adds, from an implementation source, its rows-processed pointer.
  NxStatus copy(BaseDescriptor* source) override;
  BaseStatement* statement() const override { return m_statement; }

  SQLULEN* m_rowsProcessedPtr = nullptr;
  BaseStatement* m_statement;
};

class DRVBASE_API BaseIRD : public BaseIXD {
 public:
  BaseIRD(BaseConnection* connection, BaseStatement* statement);
  // Frees the internal status array.
  ~BaseIRD() override;
  NxStatus allocRecord(SQLSMALLINT number, BaseRecord** record) override;

  // Gives the internal status array room for `rows` rows (kept when it has enough), zero
  // filled. NxFailure (memory error posted) when it cannot.
  NxStatus reserveRowStatus(SQLULEN rows);
  // The internal status of row `row` (from 0) of the rowset: 1 deleted, 3 no row, 5 error as
  // ODBC's row statuses; 0 beyond the array.
  std::uint16_t rowStatus(SQLULEN row) const {
    return row < m_rowStatusSize ? m_rowStatus[row] : 0;
  }

  std::uint16_t* m_rowStatus = nullptr;  // ramAlloc, owned
  SQLULEN m_rowStatusSize = 0;
};

class DRVBASE_API BaseIRDWR : public BaseIRD {
 public:
  BaseIRDWR(BaseConnection* connection, BaseStatement* statement);
  ~BaseIRDWR() override;

 private:
  BaseIRDRecord m_record0;
};

class DRVBASE_API BaseIPD : public BaseIXD {
 public:
  BaseIPD(BaseConnection* connection, BaseStatement* statement);
  NxStatus allocRecord(SQLSMALLINT number, BaseRecord** record) override;
  // Record `number`, null beyond the array: every record an IPD makes is a parameter record.
  BaseIPDRecord* param(SQLSMALLINT number) const {
    return static_cast<BaseIPDRecord*>(record(number));
  }
};

class DRVBASE_API BaseIPDWR : public BaseIPD {
 public:
  BaseIPDWR(BaseConnection* connection, BaseStatement* statement);
  ~BaseIPDWR() override;

 private:
  BaseIPDRecord m_record0;
};

// The key values of the row an emulated positioned statement refers to. It starts without
// records; record 0 is made like the others.
class DRVBASE_API BaseCofC : public BaseDescriptor {
 public:
  BaseCofC(BaseConnection* connection, BaseStatement* statement);
  NxStatus allocRecord(SQLSMALLINT number, BaseRecord** record) override;
  // Only the records: setTrueCount(source count) and every record.
  NxStatus copy(BaseDescriptor* source) override;
  BaseStatement* statement() const override { return m_statement; }
  // Record `number`, null beyond the array: every record it makes is a key-value record.
  BaseCofCRecord* key(SQLSMALLINT number) const {
    return static_cast<BaseCofCRecord*>(record(number));
  }

  BaseStatement* m_statement;
};

// Makes a driver's descriptor or record: a new `Made` from `args`, handed out as its base type
// in *out. NxFailure, *out null and the memory error posted, when memory runs out (the library
// allocator answers null rather than throwing).
template <typename Made, typename Out, typename... Args>
NxStatus baseMakeHandlePart(Out** out, Args... args) {
  *out = new Made(args...);
  if (*out != nullptr) return NxSuccess;
  NxErrorKeeper::addMemoryError();
  return NxFailure;
}

// An implementation descriptor of a driver (`Descriptor` BaseIRD or BaseIPD) all of whose
// records, record 0 (the bookmark record) among them, are of the driver's class `Record`,
// made from their owner and, for a parameter record, their number. Record 0 is part of the
// object; the others are made by allocRecord (NxFailure, memory error posted, without memory).
template <typename Descriptor, typename Record>
class BaseDriverIXD : public Descriptor {
 public:
  BaseDriverIXD(BaseConnection* connection, BaseStatement* statement)
      : Descriptor(connection, statement), m_record0(makeRecord(this, 0)) {
    this->embedRecordZero(&m_record0);
  }
  ~BaseDriverIXD() override { this->dropRecords(0); }
  NxStatus allocRecord(SQLSMALLINT number, BaseRecord** record) override {
    if constexpr (kNumbered) {
      return baseMakeHandlePart<Record>(record, static_cast<BaseDescriptor*>(this), number);
    } else {
      return baseMakeHandlePart<Record>(record, static_cast<BaseDescriptor*>(this));
    }
  }

 private:
  static constexpr bool kNumbered = std::is_constructible_v<Record, BaseDescriptor*, SQLSMALLINT>;
  static Record makeRecord(BaseDescriptor* owner, SQLSMALLINT number) {
    if constexpr (kNumbered) {
      return Record(owner, number);
    } else {
      return Record(owner);
    }
  }

  Record m_record0;
};

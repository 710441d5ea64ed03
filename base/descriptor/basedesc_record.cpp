// Descriptor records: what each record class owns, how records are copied from one descriptor
// kind into another, the rows of bound arrays, and the parameter values the drivers read.
#include <cstring>

#include "connection/baseconn.h"
#include "convert/basectype.h"
#include "descriptor/basedesc.h"
#include "statement/basestmt.h"

namespace {

// An owned copy of `text` (null stays null). False, with the memory error posted, when memory
// runs out.
bool duplicate(const char* text, char** copy) {
  *copy = nullptr;
  // Null is a valid value and no failure, so callers must go by the result and not by the copy.
  if (text == nullptr) return true;
  *copy = ramAllocStr(text);
  if (*copy != nullptr) return true;
  NxErrorKeeper::addMemoryError();
  return false;
}

// Replaces an owned text by `replacement` (already owned or null).
void replaceText(char*& text, char* replacement) {
  // The old text is freed first, so the replacement must be a separate allocation and never the
  // same pointer.
  ramFreeIfSet(text);
  text = replacement;
}

}  // namespace

// ---- BaseRecord.

BaseRecord::~BaseRecord() {
  // A borrowed name belongs to someone else and is only forgotten.
  if ((m_recordFlags & BaseRecordFlags::NameNotOwned) == 0) ramFreeIfSet(m_name);
  m_name = nullptr;
}

// The new text is copied before the old one is freed, so the name may be set from itself and a
// failed allocation leaves it unchanged. A null text clears the name. Afterwards the record owns
// what it holds.
NxStatus BaseRecord::setName(const char* text, std::size_t length) {
  char* copy = nullptr;
  if (text != nullptr) {
    copy = ramAllocStr(text, length);
    if (copy == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
  }
  if ((m_recordFlags & BaseRecordFlags::NameNotOwned) == 0) ramFreeIfSet(m_name);
  m_name = copy;
  m_recordFlags &= ~BaseRecordFlags::NameNotOwned;
  return NxSuccess;
}

// The part of a copy shared by all record classes. Subclasses call it first and then add their own
// fields, so their code can rely on the type, precision and scale set here. Both records need an
// owner, since the two descriptor kinds decide what crosses over.
NxStatus BaseRecord::copy(const BaseRecord& source) {
  const BaseDescriptor* from = source.m_owner;
  const bool fromImplementation = from->isImplementation();
  // An implementation record's pointers lead into memory that its descriptor owns (an IRD's
  // value buffers) or mean nothing to an application record, so none crosses that border.
  if (!fromImplementation && !m_owner->isImplementation()) {
    m_dataPtr = source.m_dataPtr;
    m_indicatorPtr = source.m_indicatorPtr;
    m_octetLengthPtr = source.m_octetLengthPtr;
  }
  m_intervalCode = source.m_intervalCode;
  m_intervalPrecision = source.m_intervalPrecision;
  m_length = source.m_length;
  m_nullable = source.m_nullable;
  m_octetLength = source.m_octetLength;
  m_longDataLimit = source.m_longDataLimit;
  if (fromImplementation) {
    m_type = source.m_type;
    const auto* parameter = dynamic_cast<const BaseIPDRecord*>(&source);
    if (from->isIPD() && parameter != nullptr) {
      // On an IPD the parameter's own precision and scale are the ones it reports, so they are
      // what the copy takes.
      m_precision = parameter->m_paramPrecision;
      m_scale = parameter->m_paramScale;
    } else {
      m_precision = source.m_precision;
      const bool timestamp = source.m_type == SQL_TYPE_TIMESTAMP || source.m_type == SQL_TIMESTAMP;
      // A timestamp column with a negative scale is copied with scale 0; other types keep the
      // scale as it is.
      m_scale = timestamp && source.m_scale < 0 ? 0 : source.m_scale;
    }
  } else {
    const auto* application = dynamic_cast<const BaseAXDRecord*>(&source);
    // The concise type is taken, so an application record copied here carries one exact type.
    m_type = application != nullptr ? application->m_conciseType : source.m_type;
    m_precision = source.m_precision;
    m_scale = source.m_scale;
  }
  return setName(source.m_name, source.m_name != nullptr ? std::strlen(source.m_name) : 0);
}

// ---- Application records.

BaseAXDRecord::BaseAXDRecord(BaseDescriptor* owner) : BaseRecord(owner) { m_type = SQL_C_DEFAULT; }

// The base copy has put the concise type in m_type, so both type fields start out equal. Flags of
// implementation records describe columns and parameters and are dropped; from an application
// record only AppMark is kept.
NxStatus BaseAXDRecord::copy(const BaseRecord& source) {
  if (BaseRecord::copy(source) != NxSuccess) return NxFailure;
  m_conciseType = m_type;
  m_flags = source.m_owner->isImplementation()
                ? 0
                : static_cast<std::uint16_t>(source.m_flags & BaseRecFlags::AppMark);
  return NxSuccess;
}

// Binds in one step, as one pointer serves for both length and indicator. The type is stored as
// given in both type fields, and the interval code follows from it.
void BaseAXDRecord::bindBuffer(SQLSMALLINT cType, SQLPOINTER data, SQLLEN octetLength,
                               SQLLEN* lengthOrIndicator) {
  m_type = cType;
  m_conciseType = cType;
  m_intervalCode = BaseCTypeDatetimeCode(cType);
  m_dataPtr = data;
  m_octetLengthPtr = lengthOrIndicator;
  m_indicatorPtr = lengthOrIndicator;
  m_octetLength = octetLength;
  m_precision = static_cast<SQLSMALLINT>(octetLength & 0xFFFF);
}

// ---- Implementation records.

BaseIXDRecord::~BaseIXDRecord() {
  freeCollection();
  freeTypeInfo();
}

// Leaves pointer and sizes at zero, so it can be called again, as copy and the destructor do.
void BaseIXDRecord::freeCollection() {
  ramFreeIfSet(m_collectionBuffer);
  m_collectionBuffer = nullptr;
  m_collectionSize = 0;
  m_collectedLength = 0;
}

void BaseIXDRecord::freeTypeInfo() {
  // Only a row made by ownTypeInfo is freed, together with its three texts. A shared row is just
  // let go, since other records may point to it.
  if ((m_ixdFlags & RowOwned) != 0) {
    BaseTypeInfoRow* row = ownedTypeInfo();
    ramFreeIfSet(row->typeName);
    ramFreeIfSet(row->literalPrefix);
    ramFreeIfSet(row->literalSuffix);
    ramFree(row);
  }
  m_typeInfo = nullptr;
  m_ixdFlags &= ~RowOwned;
}

// Copy on write: before a record changes its type row it replaces the shared one by a private
// copy. A second call returns at once, and a record without a row gets a zeroed one.
NxStatus BaseIXDRecord::ownTypeInfo() {
  if ((m_ixdFlags & RowOwned) != 0) return NxSuccess;
  auto* row = static_cast<BaseTypeInfoRow*>(ramAllocZ(sizeof(BaseTypeInfoRow)));
  if (row == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  const BaseTypeInfoRow* shared = m_typeInfo;
  // Brings the numbers over together with the shared text pointers; the pointers are replaced
  // below, since freeTypeInfo would otherwise free texts of the shared row.
  if (shared != nullptr) *row = *shared;
  char* name = nullptr;
  char* prefix = nullptr;
  char* suffix = nullptr;
  if (shared != nullptr &&
      (!duplicate(shared->typeName, &name) || !duplicate(shared->literalPrefix, &prefix) ||
       !duplicate(shared->literalSuffix, &suffix))) {
    // The suffix is duplicated last, so if anything failed it is null and needs no freeing.
    ramFreeIfSet(name);
    ramFreeIfSet(prefix);
    ramFree(row);
    return NxFailure;
  }
  row->typeName = name;
  row->literalPrefix = prefix;
  row->literalSuffix = suffix;
  // Switched only once everything is in place; after a failure the record still uses the shared
  // row.
  m_typeInfo = row;
  m_ixdFlags |= RowOwned;
  return NxSuccess;
}

// The record keeps only the pointer, so the row has to outlive its use here and must not be the
// record's own, which is freed first.
void BaseIXDRecord::setSharedTypeInfo(const BaseTypeInfoRow* row) {
  freeTypeInfo();
  m_typeInfo = row;
}

NxStatus BaseIXDRecord::setTypeName(const char* text) {
  return setRowText(&BaseTypeInfoRow::typeName, text);
}

NxStatus BaseIXDRecord::setLocalTypeNameID(std::uint16_t id) {
  // The id is written to the private row; other records on the shared row do not see it.
  if (ownTypeInfo() != NxSuccess) return NxFailure;
  ownedTypeInfo()->localNameId = id;
  return NxSuccess;
}

NxStatus BaseIXDRecord::copy(const BaseRecord& source) {
  if (BaseRecord::copy(source) != NxSuccess) return NxFailure;
  // The old row and collected value are dropped whatever the source is, as they belonged to the
  // previous type.
  freeCollection();
  freeTypeInfo();
  const auto* implementation = dynamic_cast<const BaseIXDRecord*>(&source);
  if (!source.m_owner->isImplementation() || implementation == nullptr) {
    // An application record has no type row or column flags to give, so this record ends without
    // either.
    m_flags = 0;
    return NxSuccess;
  }
  m_flags = source.m_flags;
  // Borrowed as if shared; freeTypeInfo has cleared RowOwned, which is why ownTypeInfo below
  // really makes a copy.
  m_typeInfo = implementation->m_typeInfo;
  // A row the source owns is the source's to free: this record takes a copy of its own.
  if ((implementation->m_ixdFlags & RowOwned) != 0) return ownTypeInfo();
  return NxSuccess;
}

BaseIRDRecord::BaseIRDRecord(BaseDescriptor* owner) : BaseIXDRecord(owner) {
  m_length = static_cast<SQLULEN>(-11);
}

// Indicator and length may be one and the same buffer. It is then skipped as the indicator and
// freed once as the length.
BaseIRDRecord::~BaseIRDRecord() {
  freeTexts();
  // The value buffers the driver hung on the record (ramAlloc).
  if (m_indicatorPtr != m_octetLengthPtr) ramFreeIfSet(m_indicatorPtr);
  ramFreeIfSet(m_octetLengthPtr);
  ramFreeIfSet(m_dataPtr);
}

void BaseIRDRecord::freeTexts() {
  auto drop = [this](char*& text, std::uint32_t notOwned) {
    // Each text has a bit saying that it is borrowed; only texts without the bit are freed.
    if ((m_irdFlags & notOwned) == 0) ramFreeIfSet(text);
    text = nullptr;
  };
  drop(m_baseColumnName, BaseColumnNotOwned);
  drop(m_catalogName, CatalogNotOwned);
  drop(m_label, LabelNotOwned);
  drop(m_schemaName, SchemaNotOwned);
  drop(m_tableName, TableNotOwned);
  // Clears all the not-owned bits, since a text stored after this is owned unless marked again.
  // The key-column mark says nothing about texts and stays.
  m_irdFlags &= KeyColumn;
}

// Sets one text of the type row, chosen by a pointer to member. The copy is made first, so the
// text may come from the very field that is replaced, and the row is made private before it is
// written.
NxStatus BaseIXDRecord::setRowText(const char* BaseTypeInfoRow::*field, const char* text) {
  char* copy = nullptr;
  if (!duplicate(text, &copy)) return NxFailure;
  if (ownTypeInfo() != NxSuccess) {
    ramFreeIfSet(copy);
    return NxFailure;
  }
  BaseTypeInfoRow* row = ownedTypeInfo();
  ramFreeIfSet(row->*field);
  row->*field = copy;
  return NxSuccess;
}

NxStatus BaseIRDRecord::setLiteralPrefix(const char* text) {
  return setRowText(&BaseTypeInfoRow::literalPrefix, text);
}

NxStatus BaseIRDRecord::setLiteralSuffix(const char* text) {
  return setRowText(&BaseTypeInfoRow::literalSuffix, text);
}

NxStatus BaseIRDRecord::copy(const BaseRecord& source) {
  if (BaseIXDRecord::copy(source) != NxSuccess) return NxFailure;
  const auto* column = dynamic_cast<const BaseIRDRecord*>(&source);
  // A source that is no column has no texts or column attributes, so those of this record are left
  // alone.
  if (column == nullptr) return NxSuccess;
  freeTexts();
  m_irdFlags = column->m_irdFlags & KeyColumn;
  m_searchable = column->m_searchable;
  m_updatable = column->m_updatable;
  char* texts[5] = {};
  // Evaluation stops at the first failure. The array starts as nulls, so the clean-up can go
  // through all of it, and the record, emptied by freeTexts, never holds half a set.
  if (!duplicate(column->m_baseColumnName, &texts[0]) ||
      !duplicate(column->m_catalogName, &texts[1]) || !duplicate(column->m_label, &texts[2]) ||
      !duplicate(column->m_schemaName, &texts[3]) || !duplicate(column->m_tableName, &texts[4])) {
    for (char* text : texts) ramFreeIfSet(text);
    return NxFailure;
  }
  replaceText(m_baseColumnName, texts[0]);
  replaceText(m_catalogName, texts[1]);
  replaceText(m_label, texts[2]);
  replaceText(m_schemaName, texts[3]);
  replaceText(m_tableName, texts[4]);
  return NxSuccess;
}

// ---- Parameter records.

BaseIPDRecord::BaseIPDRecord(BaseDescriptor* owner, SQLSMALLINT number)
    : BaseIXDRecord(owner), m_paramNumber(number) {}

NxStatus BaseIPDRecord::copy(const BaseRecord& source) {
  if (BaseIXDRecord::copy(source) != NxSuccess) return NxFailure;
  // The base copy has already chosen the right source values, so the parameter's own pair just
  // follows them.
  m_paramPrecision = m_precision;
  m_paramScale = m_scale;
  const auto* parameter = dynamic_cast<const BaseIPDRecord*>(&source);
  if (parameter == nullptr || !source.m_owner->isIPD()) {
    // A source without a direction, such as a column or an application record, gives an input
    // parameter; the parameter number stays unchanged.
    m_paramType = SQL_PARAM_INPUT;
    m_effectiveParamType = SQL_PARAM_INPUT;
    return NxSuccess;
  }
  m_saved = parameter->m_saved;
  m_saved.parameterType = parameter->m_effectiveParamType;
  m_paramNumber = parameter->m_paramNumber;
  const std::uint32_t kept = BindingChecked | BoundAsInput;
  // Only these two flags come from the source; the others keep this record's state.
  m_ipdFlags = (m_ipdFlags & ~kept) | (parameter->m_ipdFlags & kept);
  m_paramType = parameter->m_paramType;
  m_effectiveParamType = parameter->m_paramType;
  return NxSuccess;
}

// Finds the application's half of the parameter: the record with the same number in the
// statement's current APD. The APD is looked up on each call, since a statement can be given
// another one. Callers must expect null.
BaseAXDRecord* BaseIPDRecord::appRecord() {
  BaseStatement* statement = m_owner->statement();
  if (statement == nullptr) return nullptr;
  BaseAXD* apd = statement->m_apd.load();
  BaseRecord* record = apd != nullptr ? apd->record(m_paramNumber) : nullptr;
  return static_cast<BaseAXDRecord*>(record);
}

SQLSMALLINT BaseIPDRecord::getCType() {
  BaseAXDRecord* record = appRecord();
  // SQL_C_DEFAULT leaves the choice to the driver, so the C type is then derived from the SQL
  // type, with the connection's ANSI setting as input.
  if (record != nullptr && record->m_conciseType != SQL_C_DEFAULT) return record->m_conciseType;
  const bool ansi = (m_owner->m_connection->m_flags1 & BaseConnFlags1::AnsiApplication) != 0;
  return BaseMapSqlTypeToCType(m_type, ansi);
}

BaseRowAddresses BaseIPDRecord::currentAddresses() {
  BaseAXDRecord* record = appRecord();
  if (record == nullptr) return {nullptr, nullptr, nullptr};
  BaseStatement* statement = m_owner->statement();
  // The statement needs no null test, as appRecord found a record through it. With row binding the
  // addresses depend on the bind type and the current parameter set; otherwise the record's
  // pointers are used as they are.
  if (statement->m_paramRowBound) {
    return record->rowAddresses(statement->m_apd.load()->m_bindType, statement->m_paramSetIndex);
  }
  return {record->m_dataPtr, record->m_indicatorPtr, record->m_octetLengthPtr};
}

SQLPOINTER BaseIPDRecord::getParamBuf() { return currentAddresses().data; }

SQLLEN* BaseIPDRecord::getParamIndicator() { return currentAddresses().indicator; }

SQLLEN* BaseIPDRecord::getParamLen() { return currentAddresses().octetLength; }

// Answers 0 when there is no application record.
SQLLEN BaseIPDRecord::getParamMaxLen() {
  BaseAXDRecord* record = appRecord();
  return record != nullptr ? record->m_octetLength : 0;
}

void* BaseIPDRecord::getDriverInfo() { return nullptr; }

// ---- Current-of-cursor records.

BaseCofCRecord::BaseCofCRecord(BaseDescriptor* owner) : BaseIPDRecord(owner, -1) {}

BaseCofCRecord::~BaseCofCRecord() {
  ramFreeIfSet(m_value);
  m_value = nullptr;
}

NxStatus BaseCofCRecord::copy(const BaseRecord& source) {
  if (BaseIPDRecord::copy(source) != NxSuccess) return NxFailure;
  const auto* key = dynamic_cast<const BaseCofCRecord*>(&source);
  if (key == nullptr) return NxSuccess;
  // Filled first and put in place of the old value only after the allocation succeeded, so a
  // failure keeps the old one.
  void* value = nullptr;
  // The buffer of a wide key holds m_bufferSize characters.
  const SQLLEN bytes = key->m_cType == SQL_C_WCHAR ? 2 * key->m_bufferSize : key->m_bufferSize;
  if (bytes > 0) {
    value = ramAllocZ(static_cast<std::size_t>(bytes));
    if (value == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    // Never more than the buffer holds, whatever the length says.
    SQLLEN length = key->m_valueLength < bytes ? key->m_valueLength : bytes;
    // A negative length, as an indicator such as SQL_NULL_DATA has, copies nothing and leaves the
    // zeroed buffer.
    if (length > 0 && key->m_value != nullptr) {
      std::memcpy(value, key->m_value, static_cast<std::size_t>(length));
    }
  }
  ramFreeIfSet(m_value);
  m_value = value;
  // These replace what the parameter copy derived: here the key's own precision, scale and
  // effective direction count, not the values of its parameter fields.
  m_precision = key->m_precision;
  m_scale = key->m_scale;
  m_effectiveParamType = key->m_effectiveParamType;
  m_bufferSize = key->m_bufferSize;
  m_cType = key->m_cType;
  m_sourceColumn = key->m_sourceColumn;
  m_operatorPosition = key->m_operatorPosition;
  m_valueLength = key->m_valueLength;
  // Only Like and IsNull are taken over; all other flags of this record are cleared.
  m_cofcFlags = key->m_cofcFlags & (Like | IsNull);
  return NxSuccess;
}

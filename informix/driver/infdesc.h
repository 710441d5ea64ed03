// The Informix driver's implementation descriptors and their records: the result columns with
// what the fetch needs of each Informix value (InfIRD) and the parameters with the block the
// parameter binding keeps for each (InfIPD).
//
// The descriptors are implicit: each belongs to its statement. The framework reads and writes
// the ODBC fields of the records; the fields below are the driver's own.
#pragma once

#include <cstdint>

#include "descriptor/basedesc.h"
#include "sqli_communication.h"

struct SQLIColumnInfo;

// One result column.
class InfIRDRecord : public BaseIRDRecord {
 public:
  explicit InfIRDRecord(BaseDescriptor* owner) : BaseIRDRecord(owner) {}
  // Frees the value buffer.
  ~InfIRDRecord() override;
  // The framework's copy, then the type code, the two positions in the DATETIME text frame and
  // the described length of an Informix source record; the value buffer is not copied (the copy
  // has none).
  NxStatus copy(const BaseRecord& source) override;

  // Frees the long value; none is read.
  void releaseValue();

  // The column's Informix type code: the low byte the type, the high bits the SQLI flags.
  std::uint16_t infxType = 0;
  // The first and last character of a DATETIME or INTERVAL value in the text frame
  // "1200-01-01 00:00:00.00000", 0-based.
  std::uint16_t firstPosition = 0;
  std::uint16_t lastPosition = 0;
  // The length as described (the qualifier for DATETIME and INTERVAL).
  std::uint16_t describedLength = 0;
  // A BYTE, TEXT or smart-large-object value of the current row, once read (sqli_communication.h:
  // its memory its own), owned.
  SQLILongBuffer longValue;
  bool longValueRead = false;
};

// One parameter, with the driver's block for it.
class InfIPDRecord : public BaseIPDRecord {
 public:
  InfIPDRecord(BaseDescriptor* owner, SQLSMALLINT number) : BaseIPDRecord(owner, number) {}
  // Frees the block.
  ~InfIPDRecord() override;
  // The framework's copy. From a record of an implementation parameter descriptor (not a row
  // descriptor) the block comes along as a fresh copy of the same length; from any other the
  // copy keeps its own. NxFailure (memory error posted) when the copy cannot be made; the
  // record's block is then unchanged.
  NxStatus copy(const BaseRecord& source) override;
  // The address of the block pointer (the parameter binding makes and replaces the block
  // through it, with ramAlloc, and keeps its length in driverInfoLength).
  void* getDriverInfo() override { return &driverInfo; }

  void* driverInfo = nullptr;  // ramAlloc, owned
  std::uint32_t driverInfoLength = 0;
  // While a value is gathered into driverInfo: its bytes so far, and the high half of a byte
  // whose hexadecimal digits a piece of text split (-1: none).
  std::uint32_t gathered = 0;
  std::int16_t hexNibble = -1;
  // What the binding settled at the first set of the statement's parameter run bindRun (0:
  // none; a copy has none): the parameter's value slot and how its values go there
  // (InfStatement::DirectForm).
  std::uint32_t bindRun = 0;
  std::uint8_t bindForm = 0;
  SQLIColumnInfo* bindSlot = nullptr;
};

class InfIRD : public BaseDriverIXD<BaseIRD, InfIRDRecord> {
 public:
  using BaseDriverIXD::BaseDriverIXD;
  InfIRDRecord* column(SQLSMALLINT number) const {
    return static_cast<InfIRDRecord*>(record(number));
  }
};

class InfIPD : public BaseDriverIXD<BaseIPD, InfIPDRecord> {
 public:
  using BaseDriverIXD::BaseDriverIXD;
  InfIPDRecord* parameter(SQLSMALLINT number) const {
    return static_cast<InfIPDRecord*>(record(number));
  }
};

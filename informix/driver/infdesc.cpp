#include "infdesc.h"

#include <cstdlib>
#include <cstring>

#include "errors/err.h"
#include "memory/ram.h"

// ---- Result columns.

InfIRDRecord::~InfIRDRecord() { releaseValue(); }

void InfIRDRecord::releaseValue() {
  // Every fetch releases every column's: most have none.
  if (longValue.data != nullptr) sqliFreeLong(&longValue);
  longValue.length = 0;
  longValueRead = false;
}

NxStatus InfIRDRecord::copy(const BaseRecord& source) {
  if (BaseIRDRecord::copy(source) != NxSuccess) return NxFailure;
  const auto* column = dynamic_cast<const InfIRDRecord*>(&source);
  if (column == nullptr) return NxSuccess;
  infxType = column->infxType;
  firstPosition = column->firstPosition;
  lastPosition = column->lastPosition;
  describedLength = column->describedLength;
  return NxSuccess;
}

// ---- Parameters.

InfIPDRecord::~InfIPDRecord() { ramFree(driverInfo); }

NxStatus InfIPDRecord::copy(const BaseRecord& source) {
  if (BaseIPDRecord::copy(source) != NxSuccess) return NxFailure;
  bindRun = 0;
  const auto* parameter = dynamic_cast<const InfIPDRecord*>(&source);
  if (parameter == nullptr || parameter == this || !source.m_owner->isIPD()) return NxSuccess;
  void* block = nullptr;
  if (parameter->driverInfo != nullptr) {
    block = ramAlloc(parameter->driverInfoLength == 0 ? 1 : parameter->driverInfoLength);
    if (block == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    std::memcpy(block, parameter->driverInfo, parameter->driverInfoLength);
  }
  ramFree(driverInfo);
  driverInfo = block;
  driverInfoLength = block != nullptr ? parameter->driverInfoLength : 0;
  return NxSuccess;
}

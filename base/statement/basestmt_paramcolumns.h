// The parameters of one execution laid out as columns for the driver's bindParamColumns: made
// at the first set that can use them, then kept for the execution's later sets (the bindings
// do not change while it runs).
#pragma once

#include <cstdint>

#include "statement/basestmt.h"

// Parameter `number`'s column as bindParamColumns receives it (`parameter` and `application` its
// records), its addresses `at`, its strides 0.
// Inline: a set bound parameter by parameter describes each of its parameters.
inline void BaseDescribeParamColumnAt(BaseParamColumn* column, BaseIPDRecord* parameter,
                                      const BaseAXDRecord& application, std::uint16_t number,
                                      const BaseRowAddresses& at) {
  column->parameter = parameter;
  column->number = number;
  column->cType = application.m_conciseType != SQL_C_DEFAULT ? application.m_conciseType
                                                             : parameter->getCType();
  column->data = static_cast<const std::uint8_t*>(at.data);
  column->indicator = reinterpret_cast<const std::uint8_t*>(at.indicator);
  column->octetLength = reinterpret_cast<const std::uint8_t*>(at.octetLength);
  column->dataStride = 0;
  column->indicatorStride = 0;
  column->lengthStride = 0;
  column->bufferLength = application.m_octetLength;
}

// Parameter `number`'s column as bindParamColumns receives it (`parameter` and `application` its
// records, `bindType` the APD's), its addresses those of set `row`; with `strides` the bytes to
// the next set too, otherwise strides of 0.
inline void BaseDescribeParamColumn(BaseParamColumn* column, BaseIPDRecord* parameter,
                                    const BaseAXDRecord& application, SQLULEN bindType,
                                    std::uint16_t number, SQLULEN row, bool strides) {
  const BaseRowAddresses at = application.rowAddresses(bindType, row);
  BaseDescribeParamColumnAt(column, parameter, application, number, at);
  if (strides) {
    // The bytes from one set's address to the next one's; 0 when not bound.
    const BaseRowAddresses next = application.rowAddresses(bindType, row + 1);
    const auto strideOf = [](const void* from, const void* to) -> SQLLEN {
      if (from == nullptr || to == nullptr) return 0;
      return static_cast<const std::uint8_t*>(to) - static_cast<const std::uint8_t*>(from);
    };
    column->dataStride = strideOf(at.data, next.data);
    column->indicatorStride = strideOf(at.indicator, next.indicator);
    column->lengthStride = strideOf(at.octetLength, next.octetLength);
  }
}

struct BaseParamColumnPlan {
  // The most parameters the column path takes; a statement with more binds set by set.
  static constexpr std::uint16_t kMostColumns = 64;
  enum State : std::uint8_t {
    Unplanned,  // not looked at yet
    Plain,      // every parameter can go as a column: `columns` holds them
    Out         // the parameters or the APD ask for the set-by-set path
  };
  State state = Unplanned;
  std::uint16_t count = 0;
  // The set the driver stopped at last: it goes to bindParam on its own.
  SQLULEN stop = 0;
  // Filled when planned; left unset before, so that an execution without arrays pays nothing.
  BaseParamColumn columns[kMostColumns];
};

// The parameters of one execution as bindParameterSet binds them set by set: each parameter's
// records, C type and addresses looked up once, then kept for the execution's later sets (the
// bindings do not change while it runs). An array is planned at the first set the execution
// binds; a single set by the check of its bindings at the start of the execution (strides 0).
struct BaseParamSetPlan {
  static constexpr std::uint16_t kMostParams = BaseParamColumnPlan::kMostColumns;
  struct Entry {
    BaseAXDRecord* application;
    bool output;     // SQL_PARAM_OUTPUT
    bool longType;   // a long SQL type
    bool textCType;  // character, wide character or binary C type
    // An input parameter with its binding checked, not of a long type, whose buffer has a
    // length: what the driver's bindParamRow may take.
    bool plain;
  };
  enum State : std::uint8_t {
    Unplanned,  // not looked at yet
    Planned,    // `columns` and `entries` hold every parameter
    Out         // a single set, too many parameters, or one not bound: looked up set by set
  };
  State state = Unplanned;
  // A single set whose parameters all have the descriptions the statement's last execution
  // bound (none changed, not the first execution since preparing): the driver's bindParamRow
  // may take its leading plain parameters before any of them went through bindParam.
  bool descriptionsKept = false;
  // Once a set of the execution went through bindParam whole: its leading plain parameters,
  // which the later sets hand to bindParamRow.
  std::uint16_t rowParams = 0;
  // A single set planned by the check of its bindings: its leading plain parameters.
  std::uint16_t singlePlain = 0;
  // Whether the entries hold more than `application`: an array's plan does; a single set's
  // gets the rest once one of its parameters goes to bindParam.
  bool entriesFilled = false;
  // Filled when planned; left unset before, so that an execution without arrays pays nothing.
  // Each parameter's IPD record, number, C type, addresses of set 0 and strides.
  BaseParamColumn columns[kMostParams];
  Entry entries[kMostParams];
};

// A new execution of a single parameter set: its bindings checked and its parameters planned in
// one pass, the driver's bindParamRow at that set, and what the execution notes of its outputs.
// A statement with more parameters than a plan holds looks each parameter up as it binds it:
// both ways must give the same diagnostics, hook order and values.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "desc_fixture.h"
#include "statement/basestmt_paramcolumns.h"

namespace {

constexpr std::uint16_t kMost = BaseParamSetPlan::kMostParams;

SQLCHAR* sql(const std::string& text) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

// What an execution left: its result, its records (a message's mention of the last parameter's
// number written "N"), the hooks in order, what bindParam received and the descriptions told.
struct Outcome {
  SQLRETURN rc = SQL_SUCCESS;
  std::vector<std::string> states;
  std::vector<std::string> messages;
  std::vector<std::string> log;
  std::vector<std::string> bound;  // "parameter:length:bytes" a value
  std::vector<SQLSMALLINT> changed;
  auto fields() const { return std::tie(rc, states, messages, log, bound, changed); }
};

class SingleSet : public StatementTest {
 protected:
  // Prepares an INSERT of `markers` parameters, each bound as SQL_C_CHAR text into a VARCHAR(8)
  // from its own cell ("v<number>" terminated), its length SQL_NTS.
  void prepareText(std::uint16_t markers) {
    std::string text = "INSERT INTO t VALUES (";
    for (std::uint16_t p = 1; p <= markers; ++p) text += p == 1 ? "?" : ", ?";
    text += markers == 0 ? "1)" : ")";
    ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
    ASSERT_EQ(stmt->SQLPrepare(sql(text), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(stmt->m_paramMarkers, markers);
    cells.assign(markers, {});
    lengths.assign(markers, SQL_NTS);
    for (std::uint16_t p = 1; p <= markers; ++p) {
      std::snprintf(cells[p - 1].text, sizeof cells[p - 1].text, "v%u", p);
      bindText(p, cells[p - 1].text, &lengths[p - 1]);
    }
  }
  void bindText(std::uint16_t number, char* data, SQLLEN* length) {
    bindAs(number, SQL_C_CHAR, SQL_VARCHAR, 8, data, 8, length);
  }
  void bindAs(std::uint16_t number, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size,
              void* data, SQLLEN bufferLength, SQLLEN* length) {
    ASSERT_EQ(stmt->allocArrays(number, 0x4), NxSuccess);
    auto& app = application(number);
    app.m_type = cType;
    app.m_conciseType = cType;
    app.m_dataPtr = data;
    app.m_octetLength = bufferLength;
    app.m_octetLengthPtr = length;
    app.m_indicatorPtr = length;
    auto& ipd = parameter(number);
    ipd.m_type = sqlType;
    ipd.m_length = size;
    ipd.m_precision = static_cast<SQLSMALLINT>(size);
    ipd.m_scale = 0;
    ipd.m_effectiveParamType = SQL_PARAM_INPUT;
    ipd.m_paramType = SQL_PARAM_INPUT;
    ipd.m_ipdFlags &= ~BaseIPDRecord::BindingChecked;
  }
  BaseIPDRecord& parameter(std::uint16_t number) {
    return *stmt->m_ipd->param(static_cast<SQLSMALLINT>(number));
  }
  BaseAXDRecord& application(std::uint16_t number) {
    return *static_cast<BaseAXDRecord*>(
        stmt->m_apd.load()->record(static_cast<SQLSMALLINT>(number)));
  }
  void clearRecords() {
    stmt->clearLog();
    stmt->bound.clear();
    stmt->rowCalls.clear();
    stmt->changedDescriptions.clear();
  }
  // SQLExecute as it stands, and what it left.
  Outcome execute(std::uint16_t markers) {
    clearRecords();
    Outcome outcome;
    outcome.rc = stmt->SQLExecute();
    outcome.states = states(stmt->m_errorList);
    const std::string last = std::to_string(markers);
    for (SQLSMALLINT n = 1; n <= static_cast<SQLSMALLINT>(outcome.states.size()); ++n) {
      char text[512] = {};
      SQLSMALLINT length = 0;
      EXPECT_EQ(
          stmt->m_errorList.SQLGetDiagField(n, SQL_DIAG_MESSAGE_TEXT, text, sizeof text, &length),
          SQL_SUCCESS);
      std::string message = text;
      const std::size_t at = message.rfind(" " + last);
      if (markers > 9 && at != std::string::npos) message.replace(at + 1, last.size(), "N");
      outcome.messages.push_back(message);
    }
    // The hooks that bind and execute, in order.
    for (const std::string& hook : stmt->log()) {
      if (hook == "paramDescriptionChanged" || hook == "bindParam" || hook == "bindParamRow" ||
          hook == "executePreparedStmt") {
        outcome.log.push_back(hook);
      }
    }
    for (const TestBoundValue& value : stmt->bound) {
      outcome.bound.push_back(std::to_string(value.parameter) + ":" + std::to_string(value.length) +
                              ":" + value.bytes + (value.row ? ":row" : ""));
    }
    for (const auto& changed : stmt->changedDescriptions) outcome.changed.push_back(changed.number);
    return outcome;
  }
  // Prepares `markers` parameters, executes once, lets `change` alter the bindings and executes
  // again: the second execution's outcome.
  Outcome afterChange(std::uint16_t markers, const std::function<void()>& change) {
    prepareText(markers);
    EXPECT_EQ(stmt->SQLExecute(), SQL_SUCCESS) << "the first execution";
    change();
    return execute(markers);
  }

  struct Cell {
    char text[8];
  };
  std::vector<Cell> cells;
  std::vector<SQLLEN> lengths;
};

// The values of every parameter from `from` on as bindParam receives them from prepareText's
// bindings.
std::vector<std::string> textValues(std::uint16_t from, std::uint16_t markers) {
  std::vector<std::string> values;
  for (std::uint16_t p = from; p <= markers; ++p) {
    const std::string text = "v" + std::to_string(p);
    values.push_back(std::to_string(p) + ":" + std::to_string(text.size()) + ":" + text);
  }
  return values;
}

std::vector<std::string> repeated(const std::string& hook, std::size_t times) {
  return std::vector<std::string>(times, hook);
}

TEST_F(SingleSet, TheChecksGiveWhatTheLookupAsBoundGives) {
  SQLINTEGER number = 42;
  SQLLEN numberLength = 4;
  char other[8] = "new";
  SQLLEN otherLength = 2;
  struct Case {
    const char* name;
    std::function<void(std::uint16_t markers)> change;
    SQLRETURN rc;
    std::vector<std::string> states;
    std::vector<std::string> messages;
    std::vector<SQLSMALLINT> changed;
    // bindParam's values: from parameter 1 up to and without this one (0: every parameter).
    std::uint16_t boundBefore;
  };
  const std::string notBound = "[Pelmor][ODBC Test driver]Parameter 5 is not bound";
  const Case cases[] = {
      {"nothing changed", [](std::uint16_t) {}, SQL_SUCCESS, {}, {}, {}, 0},
      {"no type at 2, an input without data or length at 5",
       [this](std::uint16_t) {
         parameter(2).m_type = 0;
         application(5).m_dataPtr = nullptr;
         application(5).m_octetLengthPtr = nullptr;
       },
       SQL_ERROR,
       {"HY021", "07002"},
       {"", notBound},
       {},
       1},
      {"the last parameter not bound",
       [this](std::uint16_t markers) {
         ASSERT_EQ(stmt->m_apd.load()->setCount(static_cast<SQLSMALLINT>(markers - 1)), NxSuccess);
       },
       SQL_ERROR,
       {"07002"},
       {"[Pelmor][ODBC Test driver]Parameter N is not bound"},
       {},
       1},
      {"descriptions changed at 3 and 7",
       [this](std::uint16_t) {
         parameter(3).m_precision = 6;
         parameter(7).m_type = SQL_CHAR;
       },
       SQL_SUCCESS,
       {},
       {},
       {3, 7},
       0},
      {"the driver refuses the change at 3",
       [this](std::uint16_t) {
         parameter(3).m_scale = 2;
         parameter(7).m_type = SQL_CHAR;
         stmt->script().failAt["paramDescriptionChanged"] = 1;
       },
       SQL_ERROR,
       {"HY000"},
       {},
       {3},
       1},
      {"a binding error and a changed description",
       [this](std::uint16_t) {
         parameter(2).m_type = 0;
         parameter(7).m_type = SQL_CHAR;
       },
       SQL_ERROR,
       {"HY021"},
       {""},
       {},
       1},
      {"a rebind of another C type and SQL type at 2",
       [&, this](std::uint16_t) {
         bindAs(2, SQL_C_SLONG, SQL_INTEGER, 10, &number, 4, &numberLength);
       },
       SQL_SUCCESS,
       {},
       {},
       {2},
       0},
      {"a rebind of another buffer at 2",
       [&, this](std::uint16_t) { bindText(2, other, &otherLength); },
       SQL_SUCCESS,
       {},
       {},
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome planned;
    Outcome lookedUp;
    {
      SCOPED_TRACE("as many parameters as a plan holds");
      planned = afterChange(kMost, [&] { c.change(kMost); });
      stmt->script().failAt.clear();
    }
    {
      SCOPED_TRACE("one more");
      lookedUp = afterChange(kMost + 1, [&] { c.change(kMost + 1); });
      stmt->script().failAt.clear();
    }
    EXPECT_EQ(planned.rc, c.rc);
    EXPECT_EQ(planned.states, c.states);
    if (!c.messages.empty() && c.messages[0].empty()) {
      ASSERT_EQ(planned.messages.size(), c.messages.size());
      for (std::size_t i = 1; i < c.messages.size(); ++i) {
        EXPECT_EQ(planned.messages[i], c.messages[i]);
      }
    } else if (!c.messages.empty()) {
      EXPECT_EQ(planned.messages, c.messages);
    }
    EXPECT_EQ(planned.changed, c.changed);
    // Every description told before any value is bound; no value after a failure.
    std::vector<std::string> log = repeated("paramDescriptionChanged", c.changed.size());
    if (c.rc == SQL_SUCCESS) {
      const std::vector<std::string> binds = repeated("bindParam", kMost);
      log.insert(log.end(), binds.begin(), binds.end());
      log.push_back("executePreparedStmt");
    }
    EXPECT_EQ(planned.log, log);
    if (c.boundBefore == 0) {
      ASSERT_EQ(planned.bound.size(), kMost);
      EXPECT_EQ(planned.bound[2], textValues(3, 3)[0]);
      EXPECT_EQ(std::vector<std::string>(planned.bound.begin() + 2, planned.bound.end()),
                textValues(3, kMost));
    } else {
      EXPECT_EQ(planned.bound.size(), c.boundBefore - 1u);
    }
    // The lookup as bound: the same, with one more parameter bound.
    if (c.rc == SQL_SUCCESS) {
      ASSERT_EQ(lookedUp.bound.size(), kMost + 1u);
      EXPECT_EQ(lookedUp.bound.back(), textValues(kMost + 1, kMost + 1)[0]);
      lookedUp.bound.pop_back();
      lookedUp.log.erase(lookedUp.log.end() - 2);
    }
    EXPECT_EQ(planned.fields(), lookedUp.fields());
  }
  // The rebinds' values: bindParam read the new buffers.
  afterChange(kMost, [&] { bindAs(2, SQL_C_SLONG, SQL_INTEGER, 10, &number, 4, &numberLength); });
  ASSERT_GE(stmt->bound.size(), 2u);
  EXPECT_EQ(stmt->bound[1].data, &number);
  afterChange(kMost, [&] { bindText(2, other, &otherLength); });
  ASSERT_GE(stmt->bound.size(), 2u);
  EXPECT_EQ(stmt->bound[1].bytes, "ne");
}

TEST_F(SingleSet, ValuesAtTheirLimits) {
  // Parameter 2's value as bindParam receives it, or where the execution stops; the same with
  // as many parameters as a plan holds and with one more.
  struct Case {
    const char* name;
    const char* text;  // parameter 2's cell
    SQLLEN length;
    SQLRETURN rc;
    std::vector<std::string> states;
    std::string bound;  // parameter 2's value; "" where it is not bound
  };
  const Case cases[] = {
      {"terminated text", "abc", SQL_NTS, SQL_SUCCESS, {}, "2:3:abc"},
      {"terminated text that fills the buffer", "abcdefg", SQL_NTS, SQL_SUCCESS, {}, "2:7:abcdefg"},
      {"empty terminated text", "", SQL_NTS, SQL_SUCCESS, {}, "2:0:"},
      {"an explicit length one short", "abcdefg", 6, SQL_SUCCESS, {}, "2:6:abcdef"},
      {"zero length", "abc", 0, SQL_SUCCESS, {}, "2:0:"},
      {"NULL", "abc", SQL_NULL_DATA, SQL_SUCCESS, {}, "2:-1:"},
      {"a negative length", "abc", -7, SQL_ERROR, {"HY090"}, ""},
      {"a default the connection does not take",
       "abc",
       SQL_DEFAULT_PARAM,
       SQL_ERROR,
       {"HYC00"},
       ""},
      {"data at execution", "abc", SQL_DATA_AT_EXEC, SQL_NEED_DATA, {}, ""},
      {"data at execution with its length", "abc", SQL_LEN_DATA_AT_EXEC(3), SQL_NEED_DATA, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcomes[2];
    for (int i = 0; i < 2; ++i) {
      const auto markers = static_cast<std::uint16_t>(kMost + i);
      SCOPED_TRACE(markers);
      outcomes[i] = afterChange(markers, [&] {
        std::snprintf(cells[1].text, sizeof cells[1].text, "%s", c.text);
        lengths[1] = c.length;
      });
      EXPECT_EQ(outcomes[i].rc, c.rc);
      EXPECT_EQ(outcomes[i].states, c.states);
      ASSERT_FALSE(outcomes[i].bound.empty());
      EXPECT_EQ(outcomes[i].bound[0], "1:2:v1");
      if (c.bound.empty()) {
        EXPECT_EQ(outcomes[i].bound.size(), 1u);
      } else {
        ASSERT_EQ(outcomes[i].bound.size(), markers);
        EXPECT_EQ(outcomes[i].bound[1], c.bound);
      }
      if (c.rc == SQL_NEED_DATA) {
        EXPECT_EQ(stmt->m_needDataParam, 2);
        EXPECT_EQ(stmt->m_state, BaseStmtNeedData);
        // The cancel of a statement that waits for data closes it (01S05).
        ASSERT_EQ(stmt->SQLCancel(), SQL_SUCCESS_WITH_INFO);
      }
    }
    EXPECT_EQ(outcomes[0].messages, outcomes[1].messages);
  }

  // No parameter at all: executed, nothing bound.
  prepareText(0);
  const Outcome none = execute(0);
  EXPECT_EQ(none.rc, SQL_SUCCESS);
  EXPECT_EQ(none.log, (std::vector<std::string>{"executePreparedStmt"}));
  EXPECT_TRUE(none.bound.empty());
}

TEST_F(SingleSet, TheDriverTakesTheLeadingParametersBeforeAnyBindParam) {
  constexpr std::uint16_t kMarkers = 4;
  stmt->script().rowTake = 2;
  prepareText(kMarkers);
  // The first execution after preparing has no kept descriptions to go by.
  Outcome first = execute(kMarkers);
  EXPECT_EQ(first.rc, SQL_SUCCESS);
  EXPECT_EQ(stmt->calls("bindParamRow"), 0);
  EXPECT_EQ(first.bound, textValues(1, kMarkers));

  // Then the leading plain parameters go to bindParamRow, the rest to bindParam in order.
  for (std::uint16_t p = 1; p <= kMarkers; ++p) parameter(p).m_maxDriverLength = 77;
  Outcome second = execute(kMarkers);
  EXPECT_EQ(second.rc, SQL_SUCCESS);
  EXPECT_EQ(second.log, (std::vector<std::string>{"bindParamRow", "bindParam", "bindParam",
                                                  "executePreparedStmt"}));
  EXPECT_EQ(second.bound,
            (std::vector<std::string>{"1:2:v1:row", "2:2:v2:row", "3:2:v3", "4:2:v4"}));
  ASSERT_EQ(stmt->rowCalls.size(), 1u);
  const TestRowCall& call = stmt->rowCalls[0];
  EXPECT_EQ(call.set, 0u);
  ASSERT_EQ(call.columns.size(), kMarkers);
  for (std::uint16_t p = 1; p <= kMarkers; ++p) {
    SCOPED_TRACE(p);
    const BaseParamColumn& column = call.columns[p - 1];
    EXPECT_EQ(column.parameter, &parameter(p));
    EXPECT_EQ(column.number, p);
    EXPECT_EQ(column.cType, SQL_C_CHAR);
    EXPECT_EQ(column.data, reinterpret_cast<const std::uint8_t*>(cells[p - 1].text));
    EXPECT_EQ(column.indicator, reinterpret_cast<const std::uint8_t*>(&lengths[p - 1]));
    EXPECT_EQ(column.octetLength, reinterpret_cast<const std::uint8_t*>(&lengths[p - 1]));
    EXPECT_EQ(column.bufferLength, 8);
    EXPECT_EQ(column.dataStride, 0);
    EXPECT_EQ(column.indicatorStride, 0);
    EXPECT_EQ(column.lengthStride, 0);
    // What binding a parameter of a type that is not long sets, taken or not.
    EXPECT_EQ(parameter(p).m_maxDriverLength, 0);
    // Its description stays the one kept.
    EXPECT_EQ(parameter(p).m_saved.type, SQL_VARCHAR);
    EXPECT_EQ(parameter(p).m_saved.precision, 8);
  }

  // Every parameter taken: no bindParam at all.
  stmt->script().rowTake = kMarkers;
  Outcome all = execute(kMarkers);
  EXPECT_EQ(all.log, (std::vector<std::string>{"bindParamRow", "executePreparedStmt"}));
  EXPECT_EQ(all.bound.size(), kMarkers);

  // A value that must go to bindParam stops the driver there: data at execution at 2.
  lengths[1] = SQL_DATA_AT_EXEC;
  Outcome atExecution = execute(kMarkers);
  EXPECT_EQ(atExecution.rc, SQL_NEED_DATA);
  EXPECT_EQ(atExecution.bound, (std::vector<std::string>{"1:2:v1:row"}));
  EXPECT_EQ(stmt->m_needDataParam, 2);
  // The cancel of a statement that waits for data closes it (01S05).
  ASSERT_EQ(stmt->SQLCancel(), SQL_SUCCESS_WITH_INFO);
  lengths[1] = SQL_NTS;

  // A rebind between executions: the parameters before it only, then the rebound one's check
  // and its new buffer at bindParam; the execution after hands over the new buffer.
  char other[8] = "xyz";
  bindText(3, other, &lengths[2]);
  Outcome rebound = execute(kMarkers);
  EXPECT_EQ(rebound.rc, SQL_SUCCESS);
  ASSERT_EQ(stmt->rowCalls.size(), 1u);
  EXPECT_EQ(stmt->rowCalls[0].columns.size(), 2u);
  EXPECT_EQ(rebound.bound,
            (std::vector<std::string>{"1:2:v1:row", "2:2:v2:row", "3:3:xyz", "4:2:v4"}));
  Outcome afterRebind = execute(kMarkers);
  ASSERT_EQ(stmt->rowCalls.size(), 1u);
  ASSERT_EQ(stmt->rowCalls[0].columns.size(), kMarkers);
  EXPECT_EQ(stmt->rowCalls[0].columns[2].data, reinterpret_cast<const std::uint8_t*>(other));
  EXPECT_EQ(afterRebind.bound[2], "3:3:xyz:row");

  // A changed description: no bindParamRow, every parameter through bindParam after the driver
  // heard of it; the execution after goes by the new description.
  parameter(2).m_precision = 5;
  Outcome changed = execute(kMarkers);
  EXPECT_EQ(changed.log.front(), "paramDescriptionChanged");
  EXPECT_EQ(stmt->calls("bindParamRow"), 0);
  EXPECT_EQ(stmt->calls("bindParam"), kMarkers);
  execute(kMarkers);
  EXPECT_EQ(stmt->calls("bindParamRow"), 1);
  EXPECT_EQ(stmt->calls("bindParam"), 0);

  // A long type, or an output parameter, ends the plain parameters handed over.
  parameter(3).m_type = SQL_LONGVARCHAR;
  execute(kMarkers);
  execute(kMarkers);
  ASSERT_EQ(stmt->rowCalls.size(), 1u);
  EXPECT_EQ(stmt->rowCalls[0].columns.size(), 2u);
  parameter(3).m_type = SQL_VARCHAR;
}

TEST_F(SingleSet, TheAddressesHandedOverFollowTheBindOffsetAndTheBindType) {
  // The only parameter's buffers, one row of them per set; a bind offset of one row moves set 0
  // to the second row, by column and by row alike.
  enum Indicator { Shared, Separate, None };
  struct Row {
    char text[8];
    SQLLEN length;
    SQLLEN indicator;
  };
  // The bind offset in rows; -1: no bind offset pointer.
  struct Case {
    const char* name;
    SQLULEN bindType;
    int offsetRows;
    Indicator indicator;
  };
  constexpr SQLULEN kByRow = sizeof(Row);
  const Case cases[] = {
      {"by column, no offset", SQL_BIND_BY_COLUMN, -1, Shared},
      {"by column, an offset of 0", SQL_BIND_BY_COLUMN, 0, Shared},
      {"by column, an offset of a row", SQL_BIND_BY_COLUMN, 1, Shared},
      {"by column, a separate indicator", SQL_BIND_BY_COLUMN, 1, Separate},
      {"by column, no indicator", SQL_BIND_BY_COLUMN, 1, None},
      {"by row, no offset", kByRow, -1, Separate},
      {"by row, an offset of a row", kByRow, 1, Shared},
      {"by row, a separate indicator", kByRow, 1, Separate},
      {"by row, no indicator", kByRow, 1, None},
  };
  constexpr std::uint16_t kMarkers = 1;
  BaseAXD* apd = stmt->m_apd.load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Row rows[2] = {{"first", 5, 0}, {"second", 6, 0}};
    SQLLEN offset = c.offsetRows > 0 ? c.offsetRows * static_cast<SQLLEN>(sizeof(Row)) : 0;
    stmt->script().rowTake = kMarkers;
    prepareText(kMarkers);
    bindAs(1, SQL_C_CHAR, SQL_VARCHAR, 8, rows[0].text, 8, &rows[0].length);
    auto& app = application(1);
    if (c.indicator == Separate) app.m_indicatorPtr = &rows[0].indicator;
    if (c.indicator == None) app.m_indicatorPtr = nullptr;
    apd->m_bindType = c.bindType;
    apd->m_bindOffsetPtr = c.offsetRows >= 0 ? &offset : nullptr;
    // The first execution binds each parameter through bindParam, the next one hands them to
    // bindParamRow.
    const Outcome first = execute(kMarkers);
    const Outcome second = execute(kMarkers);
    apd->m_bindType = SQL_BIND_BY_COLUMN;
    apd->m_bindOffsetPtr = nullptr;
    const Row& at = rows[c.offsetRows > 0 ? 1 : 0];
    const std::string value = c.offsetRows > 0 ? "1:6:second" : "1:5:first";
    EXPECT_EQ(first.rc, SQL_SUCCESS);
    EXPECT_EQ(second.rc, SQL_SUCCESS);
    EXPECT_EQ(first.bound, std::vector<std::string>{value});
    EXPECT_EQ(second.bound, std::vector<std::string>{value + ":row"});
    ASSERT_EQ(stmt->rowCalls.size(), 1u);
    ASSERT_EQ(stmt->rowCalls[0].columns.size(), kMarkers);
    const BaseParamColumn& column = stmt->rowCalls[0].columns[0];
    const auto* indicator = c.indicator == Shared     ? &at.length
                            : c.indicator == Separate ? &at.indicator
                                                      : nullptr;
    EXPECT_EQ(column.data, reinterpret_cast<const std::uint8_t*>(at.text));
    EXPECT_EQ(column.octetLength, reinterpret_cast<const std::uint8_t*>(&at.length));
    EXPECT_EQ(column.indicator, reinterpret_cast<const std::uint8_t*>(indicator));
    EXPECT_EQ(column.bufferLength, 8);
    EXPECT_EQ(column.dataStride, 0);
    EXPECT_EQ(column.indicatorStride, 0);
    EXPECT_EQ(column.lengthStride, 0);
  }
}

TEST_F(SingleSet, TheParametersAfterThoseTheDriverTookBindAsTheLookupDoes) {
  // Parameter 3 ends the plain parameters: the driver takes 1 and 2, bindParam gets 3 and the
  // rest with what their types and directions ask (the length the driver may need for a long
  // type: the value's for text, 100 for another C type, the buffer's for an output, the larger
  // of both for an input-output), in the same way as a statement looked up as bound.
  char longText[16] = "twelve bytes";
  SQLLEN longLength = 12;
  SQLINTEGER number = 7;
  SQLLEN numberLength = sizeof number;
  struct Case {
    const char* name;
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    SQLSMALLINT direction;
    bool text;
    SQLLEN maxDriverLength;
    std::string bound;  // parameter 3's value at bindParam
  };
  const Case cases[] = {
      {"long text", SQL_C_CHAR, SQL_LONGVARCHAR, SQL_PARAM_INPUT, true, 12, "3:12:twelve bytes"},
      {"long from an integer", SQL_C_SLONG, SQL_LONGVARCHAR, SQL_PARAM_INPUT, false, 100,
       "3:4:" + std::string(reinterpret_cast<const char*>(&number), sizeof number)},
      {"long binary output", SQL_C_BINARY, SQL_LONGVARBINARY, SQL_PARAM_OUTPUT, true, 8, ""},
      {"long input-output longer than its buffer", SQL_C_CHAR, SQL_WLONGVARCHAR,
       SQL_PARAM_INPUT_OUTPUT, true, 12, "3:12:twelve bytes"},
      {"an output that is not long", SQL_C_CHAR, SQL_VARCHAR, SQL_PARAM_OUTPUT, true, 0, ""},
  };
  conn.m_flags1 |= BaseConnFlags1::OutputParameters;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcomes[2];
    SQLLEN lengthsAfter[2] = {};
    for (int i = 0; i < 2; ++i) {
      // As many parameters as a plan holds, then one more: looked up as bound.
      const auto markers = static_cast<std::uint16_t>(kMost + i);
      SCOPED_TRACE(markers);
      stmt->script().rowTake = markers;
      prepareText(markers);
      if (c.text) {
        bindAs(3, c.cType, c.sqlType, 100, longText, 8, &longLength);
      } else {
        bindAs(3, c.cType, c.sqlType, 100, &number, 4, &numberLength);
      }
      parameter(3).m_effectiveParamType = c.direction;
      parameter(3).m_paramType = c.direction;
      longLength = 12;
      ASSERT_EQ(stmt->SQLExecute(), SQL_SUCCESS) << "the first execution";
      longLength = 12;
      for (std::uint16_t p = 1; p <= markers; ++p) parameter(p).m_maxDriverLength = 77;
      outcomes[i] = execute(markers);
      EXPECT_EQ(outcomes[i].rc, SQL_SUCCESS);
      EXPECT_EQ(parameter(3).m_maxDriverLength, c.maxDriverLength);
      EXPECT_EQ(parameter(4).m_maxDriverLength, 0);
      lengthsAfter[i] = parameter(3).m_maxDriverLength;
      // The leading plain parameters went to the driver, only where a plan holds them.
      ASSERT_EQ(outcomes[i].bound.size(), markers);
      EXPECT_EQ(outcomes[i].bound[0], i == 0 ? "1:2:v1:row" : "1:2:v1");
      if (!c.bound.empty()) EXPECT_EQ(outcomes[i].bound[2], c.bound);
      EXPECT_EQ(outcomes[i].bound[3], "4:2:v4");
    }
    EXPECT_EQ(lengthsAfter[0], lengthsAfter[1]);
    EXPECT_EQ(outcomes[0].states, outcomes[1].states);
  }
  conn.m_flags1 &= ~BaseConnFlags1::OutputParameters;
}

TEST_F(SingleSet, OutputsSeenDuringAndAfterTheExecution) {
  // What hasOutputParams answers inside the driver's execution, and the outputs' defaults
  // after it, for each direction of parameter 2.
  struct Case {
    const char* name;
    SQLSMALLINT direction;
    bool asInput;  // asked for input-output, taken as input
    bool outputs;
    SQLLEN length;  // parameter 2's length after the execution
  };
  const Case cases[] = {
      {"inputs only", SQL_PARAM_INPUT, false, false, SQL_NTS},
      {"an input-output parameter", SQL_PARAM_INPUT_OUTPUT, false, true, SQL_NTS},
      {"an output parameter", SQL_PARAM_OUTPUT, false, true, SQL_NTS},
      {"an input-output parameter bound as input", SQL_PARAM_INPUT, true, false, SQL_NULL_DATA},
  };
  conn.m_flags1 |= BaseConnFlags1::OutputParameters;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepareText(3);
    ASSERT_EQ(stmt->SQLExecute(), SQL_SUCCESS);
    parameter(2).m_effectiveParamType = c.direction;
    parameter(2).m_paramType = c.asInput ? SQL_PARAM_INPUT_OUTPUT : c.direction;
    if (c.asInput) {
      parameter(2).m_ipdFlags |= BaseIPDRecord::BoundAsInput;
      stmt->m_flags1.fetch_or(BaseStmtFlags1::OutputsAsInputs);
    }
    bool seen = !c.outputs;
    stmt->onHook("executePreparedStmt", [&] { seen = stmt->hasOutputParams(); });
    EXPECT_EQ(execute(3).rc, SQL_SUCCESS);
    stmt->onHook("executePreparedStmt", nullptr);
    EXPECT_EQ(seen, c.outputs);
    EXPECT_EQ(lengths[1], c.length);
    EXPECT_EQ(lengths[0], SQL_NTS);
    // Outside a call the answer comes from the parameters as they stand.
    parameter(3).m_effectiveParamType = SQL_PARAM_OUTPUT;
    EXPECT_TRUE(stmt->hasOutputParams());
    stmt->m_flags1.fetch_and(~BaseStmtFlags1::OutputsAsInputs);
  }
  conn.m_flags1 &= ~BaseConnFlags1::OutputParameters;
}

}  // namespace

// Parameter lists for the statement tests: values in the client's forms (sqli_values.h) with
// their indicators, kept alive by the list, handed to the client as an SQLIDescribeInfo.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "sqli_column.h"
#include "sqli_values.h"

namespace sqlitest {

class ParamList {
 public:
  ParamList& integer(std::int32_t v) { return add(SQLI_INTEGER, &v, sizeof v); }
  ParamList& smallint(std::int16_t v) { return add(SQLI_SMALLINT, &v, sizeof v); }
  ParamList& date(std::int32_t dayNumber) { return add(SQLI_DATE, &dayNumber, sizeof dayNumber); }
  ParamList& floating(double v) { return add(SQLI_FLOAT, &v, sizeof v); }
  ParamList& varchar(const std::string& s) { return add(SQLI_VARCHAR, s.c_str(), s.size() + 1); }
  ParamList& decimal(const SQLIDecimal& v) { return add(SQLI_DECIMAL, &v, sizeof v); }
  ParamList& datetime(const SQLIDateTime& v) { return add(SQLI_DATETIME, &v, sizeof v); }
  ParamList& interval(const SQLIInterval& v) { return add(SQLI_INTERVAL, &v, sizeof v); }
  ParamList& text(const std::string& s) {
    texts_.push_back(s);
    const SQLIBlobValue v{reinterpret_cast<const std::uint8_t*>(texts_.back().data()),
                          static_cast<std::uint32_t>(texts_.back().size())};
    return add(SQLI_TEXT, &v, sizeof v);
  }
  // A BYTE value: a BLOB when the statement's description says so.
  ParamList& blob(const std::vector<std::uint8_t>& bytes) {
    bytes_.push_back(bytes);
    const SQLIBlobValue v{bytes_.back().data(), static_cast<std::uint32_t>(bytes_.back().size())};
    return add(SQLI_BYTE, &v, sizeof v);
  }
  ParamList& null(std::uint16_t type) {
    add(type, "", 1);
    indicators_.back() = -1;
    return *this;
  }

  // The list as the client takes it; valid while the list lives and is not added to.
  const SQLIDescribeInfo* info() {
    columns_.clear();
    for (std::size_t i = 0; i < values_.size(); ++i) {
      SQLIColumnInfo c{};
      c.type = types_[i];
      c.data = values_[i].data();
      c.dataSize = static_cast<std::uint32_t>(values_[i].size());
      c.indicator = &indicators_[i];
      columns_.push_back(c);
    }
    info_ = {static_cast<std::int16_t>(columns_.size()), columns_.data()};
    return &info_;
  }

 private:
  ParamList& add(std::uint16_t type, const void* value, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(value);
    values_.emplace_back(p, p + size);
    types_.push_back(type);
    indicators_.push_back(0);
    return *this;
  }

  std::deque<std::vector<std::uint8_t>> values_;
  std::deque<std::int16_t> indicators_;
  std::deque<std::string> texts_;
  std::deque<std::vector<std::uint8_t>> bytes_;
  std::vector<std::uint16_t> types_;
  std::vector<SQLIColumnInfo> columns_;
  SQLIDescribeInfo info_{0, nullptr};
};

}  // namespace sqlitest

// Bind rows written in blocks: the values of a row stored straight into the packet, one bounds
// check for the row instead of one for each byte.
#include <cstring>

#include "memory/ramcopy.h"
#include "ttc_bind.h"
#include "ttc_number.h"

namespace {

constexpr std::uint8_t ROW_DATA = 7;
constexpr std::uint8_t NULL_VALUE = 0;

}  // namespace

bool TTCBindRows::plan(const NxArray& binds) {
  m_count = 0;
  m_fixedCount = 0;
  m_planned = false;
  m_fixedBound = 1;
  for (std::uint32_t i = 0; i < binds.count(); ++i) {
    const auto* bind = static_cast<const TTCBind*>(binds.at(i));
    if (bind->direction <= TTCBind::DIRECTION_OUT) continue;
    if (m_count == MAX_BINDS) return false;
    const std::uint8_t type = bind->externalType;
    if (ttcIsLongType(type) || ttcIsLobType(type) || ttcIsCursorType(type) ||
        bind->maxLength <= 0) {
      return false;
    }
    Form form = Form::Fixed;
    std::uint32_t most = 0;  // the most data bytes of one value; a fixed length's at replan
    if (type == TTC_TYPE_INTEGER || type == TTC_TYPE_FLOAT || type == TTC_TYPE_VARNUM) {
      form = type == TTC_TYPE_INTEGER ? Form::Integer
             : type == TTC_TYPE_FLOAT ? Form::Float
                                      : Form::Varnum;
      most = TTCCountedNumberMaxLength - 1;
    } else if (type == TTC_TYPE_VARCHAR || type == TTC_TYPE_VARRAW) {
      form = Form::Prefixed;
      const auto room = static_cast<std::uint32_t>(bind->maxLength);
      most = room > 2 ? room - 2 : 0;
      if (most > MAX_PLAIN) most = MAX_PLAIN;
    }
    if (form == Form::Fixed) m_fixed[m_fixedCount++] = bind;
    m_binds[m_count++] = Planned{bind, form};
    m_fixedBound += 1 + most;
  }
  m_planned = true;
  return replan();
}

bool TTCBindRows::writeRow(TTCNetWriteBuffer* w, std::uint32_t row) const {
  std::uint8_t* const start = w->reserve(m_rowBound);
  if (start == nullptr) return false;
  std::uint8_t* at = start;
  *at++ = ROW_DATA;
  for (std::uint32_t i = 0; i < m_count; ++i) {
    const TTCBind& bind = *m_binds[i].bind;
    const bool isNull =
        bind.valueBuffer == nullptr || (bind.indicators != nullptr && bind.indicators[row] == -1);
    if (isNull) {
      *at++ = NULL_VALUE;
      continue;
    }
    const auto* element = static_cast<const std::uint8_t*>(
        row == 0 ? bind.valueBuffer
                 : static_cast<const std::uint8_t*>(bind.valueBuffer) +
                       static_cast<std::size_t>(row) * static_cast<std::size_t>(bind.maxLength));
    const std::uint8_t* data = element;
    std::uint32_t length = bind.valueLength;
    switch (m_binds[i].form) {
      case Form::Integer:
      case Form::Float: {
        // The counted NUMBER goes straight into its place: the row's bound holds its longest
        // form, and a failed conversion writes nothing.
        TTCStatus converted = TTC_SUCCESS;
        if (m_binds[i].form == Form::Integer) {
          std::int32_t value = 0;
          std::memcpy(&value, element, sizeof value);
          converted = ttcIntToNumber(value, at);
        } else {
          double value = 0;
          std::memcpy(&value, element, sizeof value);
          converted = ttcDoubleToNumber(value, at);
        }
        if (converted != TTC_SUCCESS || at[0] >= TTCCountedNumberMaxLength) return false;
        at += at[0] + 1u;
        continue;
      }
      case Form::Varnum:
        length = element[0];
        data = element + 1;
        if (length >= TTCCountedNumberMaxLength) return false;
        break;
      case Form::Prefixed: {
        std::uint16_t prefix = 0;
        std::memcpy(&prefix, element, sizeof prefix);
        length = prefix;
        data = element + 2;
        if (length + 2u > static_cast<std::uint32_t>(bind.maxLength) || length > MAX_PLAIN) {
          return false;
        }
        break;
      }
      case Form::Fixed:
        break;
    }
    *at++ = static_cast<std::uint8_t>(length);
    ramCopySmall(at, data, length);
    at += length;
  }
  w->advance(static_cast<std::uint32_t>(at - start));
  return true;
}

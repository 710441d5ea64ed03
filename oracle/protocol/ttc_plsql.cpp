// TTCStatement::runPlsqlBlock: one anonymous block with a few binds on a temporary cursor.
#include <cstring>

#include "memory/ram.h"
#include "ttc_statement.h"

namespace {

constexpr char BLOCK_START[] = "begin ";
constexpr char BLOCK_END[] = "; end;";

}  // namespace

TTCStatus TTCStatement::runPlsqlBlock(const char* callText, std::uint32_t count,
                                      PlsqlBindSpec* binds) {
  if (m_session == nullptr) return fail("Invalid Server Handle.");
  if (callText == nullptr || *callText == '\0') return fail("Invalid Sql String.");
  if (count > 0 && binds == nullptr) return fail("Invalid Bind Pointer.");

  // The block text is built to its full length: no call text is cut.
  const std::size_t callLength = std::strlen(callText);
  const std::size_t length = sizeof BLOCK_START - 1 + callLength + sizeof BLOCK_END - 1;
  char* text = static_cast<char*>(ramAlloc(length + 1));
  if (text == nullptr) {
    addError(TTC_NO_MEMORY);
    return TTC_FAILED;
  }
  std::memcpy(text, BLOCK_START, sizeof BLOCK_START - 1);
  std::memcpy(text + sizeof BLOCK_START - 1, callText, callLength);
  std::memcpy(text + sizeof BLOCK_START - 1 + callLength, BLOCK_END, sizeof BLOCK_END);

  TTCStatement block;
  TTCStatus status = block.openCursor(m_session);
  if (status != TTC_SUCCESS) {
    ramFree(text);
    return status;
  }
  status = block.prepare(text, static_cast<std::uint32_t>(length));
  ramFree(text);
  block.setPlsql(true);
  for (std::uint32_t i = 0; status == TTC_SUCCESS && i < count; ++i) {
    PlsqlBindSpec& bind = binds[i];
    // A type beyond 8 bits is no external type: 0 is refused by the bind as unknown.
    const auto type = static_cast<std::uint8_t>(bind.type <= 0xFF ? bind.type : 0);
    status = block.bindByPos(&bind.handle, i + 1, bind.value, bind.valueLength, type,
                             &bind.indicator, &bind.returnLength, nullptr);
  }
  if (status == TTC_SUCCESS) status = block.execute(1, MODE_EXECUTE);
  if (status == TTC_SUCCESS || status == TTC_NO_DATA) {
    block.cancelCursor();
    status = block.closeCursor();
  } else {
    block.closeCursor();
  }
  // The binds die with the temporary statement: no slot is left pointing at one.
  for (std::uint32_t i = 0; i < count; ++i) binds[i].handle = nullptr;
  return status;
}

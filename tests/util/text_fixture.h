// Shared fixture of the text tests: a known code page and character mode for every test, and a
// private error list whose last message number a test can read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "codepage/codepage.h"
#include "errors/err.h"
#include "threads/mds.h"

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedMode = mdsGetPerThreadData(PTH_UNICODE_INFO);
    mdsSetPerThreadData(PTH_UNICODE_INFO, nullptr);
    cpTestSetCodePage(1252);
    NxErrorKeeper::setErrorList(&m_errors);
  }
  void TearDown() override {
    NxErrorKeeper::giveUpErrorList();
    cpTestSetCodePage(0);
    mdsSetPerThreadData(PTH_UNICODE_INFO, m_savedMode);
  }

  // The calling thread's connection works in UTF-8 (first mode word 2).
  void useUtf8() { mdsSetPerThreadData(PTH_UNICODE_INFO, m_utf8Info); }
  // The connection works in another mode: the code page's lead-byte test applies.
  void useUcs2Mode() { mdsSetPerThreadData(PTH_UNICODE_INFO, m_ucs2Info); }
  void useCodePage(std::uint32_t codePage) { cpTestSetCodePage(codePage); }

  // Number of the newest posted message, 0 when none; clears the list.
  std::uint16_t takeLastError() {
    std::uint16_t number = NxErrorKeeper::getLastErrorNumber();
    while (NxErrorKeeper::getLastError() != nullptr) NxErrorKeeper::clearLastError();
    return number;
  }

 private:
  void* m_savedMode = nullptr;
  std::uint32_t m_utf8Info[4] = {2, 0, 0, 0};
  std::uint32_t m_ucs2Info[4] = {1, 0, 0, 0};
  NxErrorList m_errors{nullptr, true};
};

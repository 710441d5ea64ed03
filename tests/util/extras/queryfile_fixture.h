// Helpers of the query-file tests: a temporary directory with files written byte for byte, an
// error list, and short forms of the calls whose results the tests compare.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../bos_fixture.h"
#include "containers/nxarray.h"
#include "extras/queryfile.h"

class QueryFileTest : public ::testing::Test {
 protected:
  // Writes text to a file of the directory and returns its path.
  std::string file(const std::string& name, const std::string& text) {
    const std::string path = dir / name;
    bostest::writeFile(path, text);
    return path;
  }
  static std::string statement(NxQueryFile& q) {
    NxString s;
    EXPECT_EQ(q.getSqlStmt(&s), NxSuccess);
    return std::string(s.m_text != nullptr ? s.m_text : "", s.m_length);
  }
  static std::string chunk(NxQueryFile& q, const char* name) {
    NxString s;
    EXPECT_EQ(q.getSectionChunk(name, &s), NxSuccess);
    return std::string(s.m_text != nullptr ? s.m_text : "", s.m_length);
  }
  static std::string chunk(NxQueryFile& q, SectionType type) {
    NxString s;
    EXPECT_EQ(q.getSectionChunk(type, &s), NxSuccess);
    return std::string(s.m_text != nullptr ? s.m_text : "", s.m_length);
  }
  static NxStatus set(NxQueryFile& q, const char* name, const std::string& body) {
    return q.setHugeSectionChunk(name, body.data(), body.size());
  }
  static bool exists(NxQueryFile& q, const char* name) {
    unsigned int found = 7;
    EXPECT_EQ(q.doesSectionExist(name, &found), NxSuccess);
    return found != 0;
  }
  static std::string description(NxQueryFile& q) {
    NxString s;
    EXPECT_EQ(q.getDescription(&s), NxSuccess);
    return std::string(s.m_text != nullptr ? s.m_text : "", s.m_length);
  }
  // The names in the section index, in its order.
  static std::vector<std::string> indexNames(const NxQueryFile& q) {
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < q.index().count(); ++i) {
      const auto* s = static_cast<const SectionInfo*>(q.index().at(i));
      names.emplace_back(s->m_name.m_text, s->m_name.m_length);
    }
    return names;
  }
  // The names the directory holds.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  bostest::TempDir dir;
  bostest::ErrorCollector errors;
};

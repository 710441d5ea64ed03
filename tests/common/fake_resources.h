// A resource library served from memory, for the tests of the protocol clients' error records:
// load it with bosLoadResourceDLL through the fixture below and hand the module to the records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/bosres.h"
#include "platform/bosrestab.h"

namespace drvtest {

class FakeResourceLoader : public BosLibraryLoader {
 public:
  // The entries, sorted by id; their texts must outlive the loader.
  FakeResourceLoader(std::initializer_list<DrvResourceEntry> entries) : entries_(entries) {
    table_ = {DRV_RESOURCE_MAGIC, DRV_RESOURCE_VERSION, static_cast<std::uint32_t>(entries_.size()),
              entries_.data()};
  }
  void* open(const char*) override { return this; }
  const void* symbol(void*, const char* name) override {
    return std::strcmp(name, DRV_RESOURCE_TABLE_SYMBOL) == 0 ? &table_ : nullptr;
  }
  void close(void*) override {}

 private:
  std::vector<DrvResourceEntry> entries_;
  DrvResourceTable table_;
};

// A fixture that holds the fake library loaded as `module` for the length of a test.
struct FakeResourceTest : ::testing::Test {
  explicit FakeResourceTest(std::initializer_list<DrvResourceEntry> entries) : loader(entries) {}
  void SetUp() override {
    ASSERT_EQ(bosLoadResourceDLL(bosUtilModule(), 0, &module, &refs, &loader), NxSuccess);
  }
  void TearDown() override { bosFreeResourceDLL(&module, &refs); }

  FakeResourceLoader loader;
  BosResource* module = nullptr;
  std::uint32_t refs = 0;
};

}  // namespace drvtest

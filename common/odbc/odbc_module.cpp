#include "odbc_module.h"

#include <cstring>

#include "errors/err.h"
#include "statement/basestmt.h"

namespace {

BosResource* resources = nullptr;
std::uint32_t resourceRefs = 0;

std::size_t copyOut(const char* from, char* text, std::size_t size) {
  if (text == nullptr || size == 0) return 0;
  std::size_t length = std::strlen(from);
  if (length > size - 1) length = size - 1;
  std::memcpy(text, from, length);
  text[length] = '\0';
  return length;
}

}  // namespace

BosModule odbcModule() { return reinterpret_cast<BosModule>(&odbcModule); }

NxStatus odbcLoadResources() {
  return bosLoadResourceDLL(odbcModule(), 0, &resources, &resourceRefs);
}

void odbcFreeResources() { bosFreeResourceDLL(&resources, &resourceRefs); }

const BosResource* odbcResources() { return resources; }

std::size_t odbcResourceString(std::uint16_t id, char* text, std::size_t size) {
  return bosGetString(resources, id, text, size);
}

std::size_t odbcDllName(char* text, std::size_t size) {
  char directory[BOS_MAX_PATH];
  char fileName[BOS_MAX_PATH];
  if (getDllFileNameAndDirectory(odbcModule(), directory, sizeof directory, fileName,
                                 sizeof fileName) != NxSuccess) {
    return copyOut("", text, size);
  }
  return copyOut(fileName, text, size);
}

NxStatus odbcInitStatement(BaseStatement* made, BaseStatement** statement) {
  *statement = nullptr;
  if (made == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  if (made->initialize() != NxSuccess) {
    delete made;
    return NxFailure;
  }
  *statement = made;
  return NxSuccess;
}

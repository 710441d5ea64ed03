// Shared pieces of the tests of result sets written as XML: a private directory for the
// documents, and a document read back by a real XML parser (tests/base/xml_check.py, Python's
// xml.etree over expat), so that the tests see what any XML reader sees.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// A new empty directory, removed with what is in it.
class ScratchDir {
 public:
  ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/xmlXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) != nullptr) m_path = name.data();
  }
  ~ScratchDir() {
    for (const std::string& file : files()) {
      const std::string full = m_path + "/" + file;
      struct stat info {};
      if (stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        rmdir(full.c_str());
      } else {
        unlink(full.c_str());
      }
    }
    if (!m_path.empty()) rmdir(m_path.c_str());
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return m_path; }
  std::string file(const std::string& name) const { return m_path + "/" + name; }
  // The names in the directory, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(m_path.c_str())) {
      while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string m_path;
};

inline std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void writeWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// One column of the schema as the parser read it.
struct ParsedColumn {
  std::string name, minOccurs, type, base, facets;
  bool operator==(const ParsedColumn& other) const {
    return name == other.name && minOccurs == other.minOccurs && type == other.type &&
           base == other.base && facets == other.facets;
  }
};
inline std::ostream& operator<<(std::ostream& out, const ParsedColumn& c) {
  return out << "{" << c.name << " " << c.minOccurs << " " << c.type << " " << c.base << " "
             << c.facets << "}";
}

// A record: its values' element names and texts (UTF-8), in document order.
using ParsedRecord = std::vector<std::pair<std::string, std::string>>;

struct ParsedDocument {
  bool wellFormed = false;
  std::string errors;  // the parser's complaint
  std::string declaration, rootNamespace, rootName, location, schemaFile;
  std::vector<ParsedColumn> columns;
  std::vector<ParsedRecord> records;
};

inline std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Parses the document at `path` (and the schema file it names) through xml_check.py.
inline ParsedDocument parseDocument(const std::string& path) {
  ParsedDocument parsed;
  const std::string errorsFile = path + ".errors";
  const std::string command = std::string("'") + DRVBASE_PYTHON3 + "' '" + DRVBASE_XML_CHECK +
                              "' '" + path + "' 2>'" + errorsFile + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    parsed.errors = "the checker cannot be started";
    return parsed;
  }
  std::string output;
  char chunk[65536];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
  const int status = pclose(pipe);
  parsed.errors = readWhole(errorsFile);
  unlink(errorsFile.c_str());
  parsed.wellFormed = status == 0;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', start);
      fields.push_back(
          line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    const std::string& kind = fields[0];
    auto field = [&fields](std::size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    if (kind == "declaration") parsed.declaration = field(1);
    if (kind == "root") {
      parsed.rootNamespace = field(1);
      parsed.rootName = field(2);
    }
    if (kind == "location") parsed.location = field(1);
    if (kind == "schema-file") parsed.schemaFile = field(1);
    if (kind == "column")
      parsed.columns.push_back({field(1), field(2), field(3), field(4), field(5)});
    if (kind == "record") parsed.records.emplace_back();
    if (kind == "value" && !parsed.records.empty()) {
      parsed.records.back().emplace_back(field(1), fromHex(field(2)));
    }
  }
  return parsed;
}

// The record-set namespace of the documents.
constexpr const char* kRecordSetNamespace =
    "http://pelmor.example/namespaces/corvendale/xmlrecordset";
constexpr const char* kSchemaNamespace = "http://www.w3.org/1999/XMLSchema";

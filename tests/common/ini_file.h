// Reading back what unixODBC's installer library wrote to a private odbc.ini: the file's text,
// and the entries of one section (unixODBC writes "Key = Value").
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace odbctest {

inline std::string readTextFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The entries of section `name` in the INI text, with the blanks around "=" removed.
inline std::map<std::string, std::string> iniSection(const std::string& text,
                                                     const std::string& name) {
  std::istringstream in(text);
  std::map<std::string, std::string> entries;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '[') {
      inside = line == "[" + name + "]";
      continue;
    }
    const std::size_t eq = line.find('=');
    if (!inside || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    entries[key] = value;
  }
  return entries;
}

}  // namespace odbctest

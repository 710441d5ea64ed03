// The cost of a callgrind run by object file, for the benchmarks that count the instructions of
// our libraries apart from the rest of the client.
#pragma once

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace benchcallgrind {

// The self cost of each object file in a callgrind output file, by the object's path.
inline std::map<std::string, double> costByObject(const std::string& path) {
  std::map<std::string, double> costs;
  std::map<std::string, std::string> names;  // "(n)" -> path
  std::ifstream in(path);
  std::string line;
  std::string object;
  bool callCost = false;
  int positions = 1;  // fields before the cost: "positions: instr line" makes two

  auto nameOf = [&names](const std::string& field) {
    // "(n) path" defines n; "(n)" refers to it; a bare path is itself.
    if (field.empty() || field[0] != '(') return field;
    const std::size_t close = field.find(')');
    const std::string id = field.substr(0, close + 1);
    if (close + 1 < field.size()) names[id] = field.substr(close + 2);
    return names[id];
  };
  while (std::getline(in, line)) {
    if (line.rfind("positions:", 0) == 0) {
      std::istringstream words(line.substr(10));
      std::string word;
      positions = 0;
      while (words >> word) ++positions;
    } else if (line.rfind("ob=", 0) == 0) {
      object = nameOf(line.substr(3));
    } else if (line.rfind("cob=", 0) == 0) {
      (void)nameOf(line.substr(4));
    } else if (line.rfind("calls=", 0) == 0) {
      callCost = true;  // the next cost line is the callee's inclusive cost
    } else if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) != 0 ||
                                 line[0] == '+' || line[0] == '-' || line[0] == '*')) {
      if (callCost) {
        callCost = false;
        continue;
      }
      std::istringstream fields(line);
      std::string position;
      bool complete = true;
      for (int i = 0; i < positions && complete; ++i)
        complete = static_cast<bool>(fields >> position);
      double cost = 0;
      if (complete && fields >> cost) costs[object] += cost;
    }
  }
  return costs;
}

}  // namespace benchcallgrind

// The cost of a callgrind run by object file, for the benchmarks that count the instructions of
// our libraries apart from the rest of the client.
#pragma once

#include <cctype>
#include <fstream>
#include <cstddef>
#include <map>
#include <sstream>
#include <string>

namespace benchcallgrind {

// Callgrind's compressed names: "(n) name" defines n, "(n)" refers to it, a bare name is itself.
class CompressedNames {
 public:
  std::string operator()(const std::string& field) {
    if (field.empty() || field[0] != '(') return field;
    const std::size_t close = field.find(')');
    const std::string id = field.substr(0, close + 1);
    if (close + 1 < field.size()) m_names[id] = field.substr(close + 2);
    return m_names[id];
  }

 private:
  std::map<std::string, std::string> m_names;  // "(n)" -> name
};

// The self cost of each object file in a callgrind output file, by the object's path.
inline std::map<std::string, double> costByObject(const std::string& path) {
  std::map<std::string, double> costs;
  CompressedNames nameOf;
  std::ifstream in(path);
  std::string line;
  std::string object;
  bool callCost = false;
  int positions = 1;  // fields before the cost: "positions: instr line" makes two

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

// The whole run's cost and the part of it in the object files whose paths hold one of
// `libraries`.
struct LibraryCost {
  double ours = 0;
  double all = 0;
};
template <std::size_t N>
LibraryCost costOfLibraries(const std::string& path, const char* const (&libraries)[N]) {
  LibraryCost cost;
  for (const auto& [object, objectCost] : costByObject(path)) {
    cost.all += objectCost;
    for (const char* library : libraries) {
      if (object.find(library) != std::string::npos) cost.ours += objectCost;
    }
  }
  return cost;
}

}  // namespace benchcallgrind

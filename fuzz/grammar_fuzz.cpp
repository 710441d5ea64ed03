// Feeds arbitrary grammars and texts to the grammar-driven parser.
//
// Input layout: byte 0 holds the settings (bit 0 quote characters off, bit 1 UTF-8 character
// rules, bit 2 "$" starts identifiers, bit 3 the grammar section is also compiled as a raw packed
// block); the rest is three sections separated by lines holding "%%": keywords, one a line
// (numbered from 42), grammar productions, one a line (numbered from 1000), and texts to parse,
// one a line.
//
// Checked beyond the sanitizers: a raw block is never read past its size; a parse gives the same
// answer and the same tree twice; a parse that succeeds calls ReductProc once for each production
// node of its tree and FailProc never, one that fails calls ReductProc never; every node's
// children point back to it; FailProc names only productions of the grammar.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "extras/grammar_parser.h"
#include "threads/mds.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

class CheckingParser : public NxParser {
 public:
  using NxParser::NxParser;

  NxReduction* ReductProc(std::int16_t number, NxReduction* children) override {
    ++reductions;
    return NxParser::ReductProc(number, children);
  }

  int FailProc(std::int16_t tokenCode, const unsigned char* tokenText,
               std::int16_t productionNumber, const unsigned char* productionName,
               NxStateTransition* expected) override {
    ++failures;
    check(tokenText != nullptr);
    check(productionName != nullptr && getGrammar()->findProduction(productionNumber) != nullptr);
    return 0;
  }

  std::size_t reductions = 0;
  std::size_t failures = 0;
};

// The tree as text, walked without recursion; counts the production nodes and checks the links.
std::string describe(NxReduction* root, std::size_t* productions) {
  std::string out;
  *productions = 0;
  for (NxReduction* node = root; node != nullptr;) {
    out += node->terminal() ? " t" : " (";
    out += std::to_string(node->reductNumber());
    if (node->string() != nullptr) out += reinterpret_cast<const char*>(node->string());
    if (!node->terminal()) ++*productions;
    check(node->getGoal() == root);
    NxReduction* child = nullptr;
    node->getChild(&child);
    if (child != nullptr) {
      NxReduction* parent = nullptr;
      child->getParent(&parent);
      check(parent == node);
      node = child;
      continue;
    }
    // Close nodes until one has a next sibling.
    for (;;) {
      if (!node->terminal()) out += ")";
      if (node == root) return out;
      NxReduction* next = nullptr;
      NxReduction* parent = nullptr;
      node->getNextSibling(&next);
      node->getParent(&parent);
      if (next != nullptr) {
        NxReduction* nextParent = nullptr;
        next->getParent(&nextParent);
        check(nextParent == parent);
        node = next;
        break;
      }
      check(parent != nullptr);
      node = parent;
    }
  }
  return out;
}

std::vector<std::string> lines(const std::string& section) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < section.size()) {
    std::size_t end = section.find('\n', start);
    if (end == std::string::npos) end = section.size();
    if (end > start) out.push_back(section.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const std::uint32_t kUtf8Info[3] = {2, 0, 0};
  const std::uint8_t settings = data[0];
  mdsSetPerThreadData(PTH_UNICODE_INFO, (settings & 2) ? kUtf8Info : nullptr);

  // Texts are cut at NUL bytes, as C strings are.
  std::string all(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string sections[3];
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t end = i < 2 ? all.find("\n%%\n", at) : std::string::npos;
    sections[i] = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (end == std::string::npos) break;
    at = end + 4;
  }
  std::vector<std::string> keywordTexts = lines(sections[0]);
  std::vector<std::string> grammarTexts = lines(sections[1]);
  std::vector<std::string> texts = lines(sections[2]);
  if (keywordTexts.size() > 64 || grammarTexts.size() > 256 || texts.size() > 16) return 0;

  if (settings & 8) {
    // The grammar section's bytes as a packed block of exactly that size.
    std::vector<unsigned char> raw(sections[1].begin(), sections[1].end());
    unsigned char* block = static_cast<unsigned char*>(std::malloc(raw.size() + 1));
    if (!raw.empty()) std::memcpy(block, raw.data(), raw.size());
    NxGrammar grammar(block, nullptr, raw.size());
    if (grammar.isOK()) check(grammar.getGoal() != nullptr);
    std::free(block);
  }

  std::vector<resourceElement> keywords;
  for (std::size_t i = 0; i < keywordTexts.size(); ++i) {
    keywords.push_back({keywordTexts[i].c_str(), static_cast<unsigned short>(42 + i)});
  }
  std::vector<resourceElement> grammar;
  for (std::size_t i = 0; i < grammarTexts.size(); ++i) {
    grammar.push_back({grammarTexts[i].c_str(), static_cast<unsigned short>(1000 + i)});
  }
  CheckingParser parser(grammar.data(), static_cast<unsigned short>(grammar.size()),
                        keywords.data(), static_cast<unsigned short>(keywords.size()));
  if (settings & 1) parser.setLiteralQuoteChars(0, 0, 0);
  if (settings & 4) check(parser.setValidFirstChars("$") == NxSuccess);
  if (!parser.isOK()) {
    NxReduction* tree = reinterpret_cast<NxReduction*>(1);
    check(parser.parse(reinterpret_cast<const unsigned char*>("x"), &tree) == NxFailure);
    check(tree == nullptr && parser.failures == 0);
  }
  for (const std::string& text : texts) {
    std::string first;
    NxStatus firstStatus = NxSuccess;
    for (int round = 0; round < 2; ++round) {
      parser.reductions = 0;
      parser.failures = 0;
      NxReduction* tree = nullptr;
      NxStatus status = parser.parse(reinterpret_cast<const unsigned char*>(text.c_str()), &tree);
      std::string described;
      if (status == NxSuccess) {
        std::size_t productions = 0;
        described = describe(tree, &productions);
        check(parser.failures == 0 && parser.reductions == productions);
        delete tree;
      } else {
        check(tree == nullptr && parser.reductions == 0);
      }
      if (round == 0) {
        first = described;
        firstStatus = status;
      } else {
        check(status == firstStatus && described == first);
      }
    }
  }
  mdsSetPerThreadData(PTH_UNICODE_INFO, nullptr);
  return 0;
}

// Shared helpers of the grammar tests: packed blocks built from readable lists, a parser that
// records what the engine tells it, and a printer of parse trees as s-expressions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../text_fixture.h"
#include "extras/grammar_parser.h"

struct Entry {
  std::string text;
  std::uint16_t number;
};

// The packed form: each text, its NUL, the number in little-endian order; an empty text ends it.
inline std::vector<unsigned char> packBlock(const std::vector<Entry>& entries) {
  std::vector<unsigned char> block;
  for (const Entry& e : entries) {
    block.insert(block.end(), e.text.begin(), e.text.end());
    block.push_back(0);
    block.push_back(static_cast<unsigned char>(e.number & 0xFF));
    block.push_back(static_cast<unsigned char>(e.number >> 8));
  }
  block.push_back(0);
  return block;
}

// Productions numbered from 1000 in the order given.
inline std::vector<Entry> productions(const std::vector<std::string>& texts) {
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    entries.push_back({texts[i], static_cast<std::uint16_t>(1000 + i)});
  }
  return entries;
}

// A parser that logs every ReductProc and FailProc call. ReductProc can be told to drop the node
// of one production (returning null after destroying the children); FailProc returns
// `failAnswer` from its `failStop`-th call on (0 means: never stop).
class RecordingParser : public NxParser {
 public:
  RecordingParser(const std::vector<unsigned char>& grammar,
                  const std::vector<unsigned char>& keywords)
      : NxParser(grammar.data(), keywords.data(), grammar.size(), keywords.size()) {}

  NxReduction* ReductProc(std::int16_t number, NxReduction* children) override {
    reductions.push_back(number);
    if (number == dropNumber) {
      NxReduction::deleteChain(children);
      return nullptr;
    }
    return NxParser::ReductProc(number, children);
  }

  int FailProc(std::int16_t tokenCode, const unsigned char* tokenText,
               std::int16_t productionNumber, const unsigned char* productionName,
               NxStateTransition* expected) override {
    failures.push_back(
        {tokenCode, reinterpret_cast<const char*>(tokenText), productionNumber,
         productionName != nullptr ? reinterpret_cast<const char*>(productionName) : "(null)",
         expected});
    return failStop != 0 && failures.size() >= failStop ? 1 : 0;
  }

  struct Failure {
    std::int16_t code;
    std::string text;
    std::int16_t number;
    std::string name;
    NxStateTransition* expected;
  };
  std::vector<std::int16_t> reductions;
  std::vector<Failure> failures;
  std::int16_t dropNumber = 0;
  std::size_t failStop = 0;
};

// (name child ...) for a production, the text for a token ("" when empty); names from the grammar.
inline std::string treeText(const NxReduction* node, const NxGrammar* grammar) {
  if (node == nullptr) return "null";
  if (node->terminal()) {
    const auto* text = reinterpret_cast<const char*>(node->string());
    return text == nullptr || *text == '\0' ? std::string("\"\"") : std::string(text);
  }
  const NxProduction* p = grammar->findProduction(node->reductNumber());
  std::string out = "(" + std::string(p != nullptr ? p->getName() : "?");
  NxReduction* child = nullptr;
  node->getChild(&child);
  for (; child != nullptr; child->getNextSibling(&child)) {
    NxReduction* parent = nullptr;
    child->getParent(&parent);
    EXPECT_EQ(parent, node) << "a child's parent link";
    out += " " + treeText(child, grammar);
  }
  return out + ")";
}

using GrammarTest = TextTest;

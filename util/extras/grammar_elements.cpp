// The parts of a compiled grammar: FIRST-list nodes, alternative items and productions.
#include "text/but.h"
#include "extras/grammar.h"
#include "extras/grammar_lexer.h"
#include "extras/grammar_owned.h"

namespace {

// A node with the identifier code and a text stands for that one identifier; with a null text it
// stands for every identifier.
bool isIdentifierWithText(std::int16_t code, const char* text) {
  return code == GRAMMAR_CODE_IDENTIFIER && text != nullptr;
}

}  // namespace

NxTokenNode::NxTokenNode(std::int16_t code, const char* text)
    : m_code(code), m_text(text != nullptr ? ramAllocStr(text) : nullptr) {}

// Copies node by node in the same order. The list must not be null, since its first node is read
// before the loop starts.
NxTokenNode::NxTokenNode(const NxTokenNode* list) : NxTokenNode(list->m_code, list->m_text) {
  NxTokenNode* last = this;
  for (const NxTokenNode* n = list->m_next; n != nullptr; n = n->m_next) {
    last->m_next = new NxTokenNode(n->m_code, n->m_text);
    if (last->m_next == nullptr) break;
    last = last->m_next;
  }
}

// The rest of the chain is unlinked before it is destroyed, so this node no longer points at nodes
// that are going away.
NxTokenNode::~NxTokenNode() {
  ramFree(m_text);
  NxTokenNode* rest = m_next;
  m_next = nullptr;
  grammarDestroyChain(rest, &NxTokenNode::m_next);
}

// Adds a token unless a node already covers it, so the list holds no duplicates. Adding every
// identifier (null text) to 2 "a", 5, 2 "b" turns the first node into the general one and removes
// the last, leaving 2, 5.
NxStatus NxTokenNode::addToList(std::int16_t code, const char* text) {
  const bool anyIdentifier = code == GRAMMAR_CODE_IDENTIFIER && text == nullptr;
  for (NxTokenNode* n = this; n != nullptr; n = n->m_next) {
    if (n->m_code != code) continue;
    // For other codes the code alone decides and the text is ignored; an identifier node without
    // text already covers any identifier.
    if (code != GRAMMAR_CODE_IDENTIFIER || n->m_text == nullptr) return NxSuccess;
    if (text != nullptr && strEqualCi(n->m_text, text) != 0) return NxSuccess;
  }
  if (anyIdentifier) {
    // Every identifier: the nodes for single identifiers go, the first of them becomes this one.
    bool placed = false;
    if (isIdentifierWithText(m_code, m_text)) {
      ramFree(m_text);
      m_text = nullptr;
      placed = true;
    }
    for (NxTokenNode* prev = this; prev->m_next != nullptr;) {
      NxTokenNode* n = prev->m_next;
      if (!isIdentifierWithText(n->m_code, n->m_text)) {
        prev = n;
      } else if (!placed) {
        ramFree(n->m_text);
        n->m_text = nullptr;
        placed = true;
        prev = n;
      } else {
        prev->m_next = n->m_next;
        // The link must be cleared before the delete, because the destructor destroys everything
        // still chained behind the node.
        n->m_next = nullptr;
        delete n;
      }
    }
    if (placed) return NxSuccess;
  }
  auto* node = new NxTokenNode(code, text);
  if (node == nullptr || (text != nullptr && node->m_text == nullptr)) {
    delete node;
    return NxFailure;
  }
  // The new node goes in second place, so this node stays the head and pointers to the list remain
  // valid: adding C to A, B gives A, C, B.
  node->m_next = m_next;
  m_next = node;
  return NxSuccess;
}

// Merges token by token through the other overload, so covered tokens are skipped. A null list
// succeeds; after a failure the tokens added so far stay.
NxStatus NxTokenNode::addToList(const NxTokenNode* list) {
  for (const NxTokenNode* n = list; n != nullptr; n = n->m_next) {
    if (addToList(n->m_code, n->m_text) != NxSuccess) return NxFailure;
  }
  return NxSuccess;
}

NxBNFElement::~NxBNFElement() {
  ramFree(m_text);
  // The owned items are threaded through their contained-by links (which the compilation does
  // not use) and destroyed one by one, so that long or deep alternatives need no deep stack.
  NxBNFElement* pending = nullptr;
  auto take = [&pending](NxBNFElement*& owned) {
    if (owned == nullptr) return;
    owned->m_containedBy = pending;
    pending = owned;
    owned = nullptr;
  };
  take(m_nextAlternation);
  take(m_nextSequential);
  take(m_contains);
  while (pending != nullptr) {
    NxBNFElement* e = pending;
    pending = e->m_containedBy;
    // Taking the links leaves this item without owned items, so its own destructor finds nothing
    // to descend into when it is deleted below.
    take(e->m_nextAlternation);
    take(e->m_nextSequential);
    take(e->m_contains);
    delete e;
  }
}

NxStatus NxBNFElement::getTokenString(char* buffer, std::size_t size) const {
  if (m_text == nullptr || buffer == nullptr || size == 0) return NxFailure;
  strCopy(buffer, static_cast<std::uint32_t>(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size), m_text);
  return NxSuccess;
}

NxStatus NxBNFElement::setTokenString(const char* text) { return grammarCopyText(&m_text, text); }

// The item must not be null. It becomes owned by the chain, and its back link is set to the former
// last item.
void NxBNFElement::addSequential(NxBNFElement* e) {
  NxBNFElement* last = this;
  while (last->m_nextSequential != nullptr) last = last->m_nextSequential;
  last->m_nextSequential = e;
  e->m_prevSequential = last;
}

void NxBNFElement::addAlternation(NxBNFElement* e) {
  NxBNFElement* last = this;
  while (last->m_nextAlternation != nullptr) last = last->m_nextAlternation;
  last->m_nextAlternation = e;
  e->m_prevAlternation = last;
}

NxProduction::NxProduction() : m_start(new NxParseState) {}

NxProduction::~NxProduction() {
  ramFree(m_name);
  delete m_compiled;
  delete m_first;
  delete m_start;
  // Deleting a production also destroys every production chained after it, so one that should
  // survive has to be unlinked first.
  NxProduction* rest = m_next;
  m_next = nullptr;
  grammarDestroyChain(rest, &NxProduction::m_next);
}

NxStatus NxProduction::setName(const char* name) { return grammarCopyText(&m_name, name); }

void NxProduction::addToEnd(NxProduction* production) {
  NxProduction* last = this;
  while (last->m_next != nullptr) last = last->m_next;
  last->m_next = production;
}

// The old start state goes before the new one is made, so a failed allocation leaves the
// production with a null start state.
NxStatus NxProduction::resetStates() {
  delete m_start;
  m_start = new NxParseState;
  return m_start != nullptr ? NxSuccess : NxFailure;
}

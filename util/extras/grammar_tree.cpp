/*
 * Links parse tree nodes by raw pointers to parent, first child and both siblings, and takes them
 * apart again. addChild hooks a node in, while destruction passes from the destructor to
 * deleteChain, which flattens the subtree into one list and deletes it node by node. The links
 * must be right at that moment, because a destructor writes into its neighbours and its parent.
 */
#include "extras/grammar_tree.h"

#include "extras/grammar_owned.h"

namespace {

constexpr std::int16_t kFirstProductionNumber = 1000;

}  // namespace

NxReduction::NxReduction() = default;

NxReduction::NxReduction(std::int16_t number, const unsigned char* text)
    : m_terminal(number != 0 && number < kFirstProductionNumber ? 1 : 0), m_number(number) {
  if (text != nullptr) m_text = ramAllocStr(reinterpret_cast<const char*>(text));
}

NxReduction::~NxReduction() {
  ramFree(m_text);
  if (m_prev != nullptr) m_prev->m_next = m_next;
  if (m_next != nullptr) m_next->m_prev = m_prev;
  // Needs m_next intact: with children A, B, C, deleting A makes B the parent's first child.
  if (m_parent != nullptr && m_parent->m_child == this) m_parent->m_child = m_next;
  NxReduction* children = m_child;
  m_child = nullptr;
  deleteChain(children);
}

void NxReduction::deleteChain(NxReduction* first) {
  // The nodes still to destroy are chained through their sibling links; a node's children are
  // spliced in front of the rest before the node goes, so no destructor recurses.
  if (first != nullptr && first->m_prev != nullptr) first->m_prev->m_next = nullptr;
  NxReduction* pending = first;
  while (pending != nullptr) {
    NxReduction* n = pending;
    pending = n->m_next;
    if (n->m_child != nullptr) {
      NxReduction* last = n->m_child;
      // n is deleted before its children are reached, so their parent links are cleared here;
      // otherwise the parent test further down would read freed memory.
      last->m_parent = nullptr;
      while (last->m_next != nullptr) {
        last = last->m_next;
        last->m_parent = nullptr;
      }
      last->m_next = pending;
      pending = n->m_child;
      n->m_child = nullptr;
    }
    if (n->m_parent != nullptr && n->m_parent->m_child == n) n->m_parent->m_child = nullptr;
    n->m_parent = nullptr;
    n->m_next = nullptr;
    // After splicing, m_prev can name a node already deleted. With all four links empty, the
    // destructor only frees the text.
    n->m_prev = nullptr;
    delete n;
  }
}

NxStatus NxReduction::setString(const unsigned char* text) {
  return grammarCopyText(&m_text, reinterpret_cast<const char*>(text));
}

NxStatus NxReduction::setReductNumber(std::int16_t number) {
  m_number = number;
  m_terminal = number < kFirstProductionNumber ? 1 : 0;
  return NxSuccess;
}

NxStatus NxReduction::addChild(NxReduction* child) {
  if (m_child == nullptr) {
    m_child = child;
    child->m_prev = nullptr;
  } else {
    NxReduction* last = m_child;
    while (last->m_next != nullptr) last = last->m_next;
    last->m_next = child;
    child->m_prev = last;
  }
  child->m_parent = this;
  return NxSuccess;
}

NxReduction* NxReduction::getGoal() {
  NxReduction* root = this;
  while (root->m_parent != nullptr) root = root->m_parent;
  return root;
}

NxStatus NxReduction::getNextReduction(NxReduction** out) const { return NxSuccess; }

// The parse tree of the grammar-driven parser.
//
// An NxReduction is one node: a leaf for a token (its code and text) or an inner node for a
// completed production (its number; the parser's ReductProc may give it a text). Children are
// kept in input order, chained by the sibling links; each node owns its children, and destroying
// a node destroys its whole subtree without recursion, so trees as deep as their input are safe.
//
// The terminal flag follows the number: numbers below 1000 are token codes, 1000 and up
// production numbers. The constructor with a number counts 0 as not terminal, setReductNumber
// counts it as terminal.
//
// A tree has no lock; it belongs to whoever holds its root.
#pragma once

#include <cstdint>

#include "containers/nxobject.h"

class DRVUTIL_API NxReduction : public NxObject {
 public:
  // Number 0, no text, not terminal.
  NxReduction();
  // Copies the text (null: none; a copy that cannot be made leaves none, see string()).
  NxReduction(std::int16_t number, const unsigned char* text);
  NxReduction(const NxReduction&) = delete;
  NxReduction& operator=(const NxReduction&) = delete;
  // Frees the text, destroys every child and takes the node out of its siblings' chain (and out
  // of its parent, when it is the first child).
  ~NxReduction() override;

  const unsigned char* string() const { return reinterpret_cast<const unsigned char*>(m_text); }
  // Copies the text (null clears it); NxFailure when memory runs out.
  NxStatus setString(const unsigned char* text);
  std::int16_t reductNumber() const { return m_number; }
  // Also sets the terminal flag: true below 1000.
  NxStatus setReductNumber(std::int16_t number);
  bool terminal() const { return m_terminal != 0; }
  NxStatus setTerminal(bool terminal) {
    m_terminal = terminal ? 1 : 0;
    return NxSuccess;
  }

  // The links (null when empty); the getters and setters report NxSuccess. The child link owns
  // the chain it points to; the setters change only this node's link.
  NxStatus getChild(NxReduction** out) const { return get(m_child, out); }
  NxStatus setChild(NxReduction* child) { return set(m_child, child); }
  NxStatus getNextSibling(NxReduction** out) const { return get(m_next, out); }
  NxStatus setNextSibling(NxReduction* next) { return set(m_next, next); }
  NxStatus getPrevSibling(NxReduction** out) const { return get(m_prev, out); }
  NxStatus setPrevSibling(NxReduction* prev) { return set(m_prev, prev); }
  NxStatus getParent(NxReduction** out) const { return get(m_parent, out); }
  NxStatus setParent(NxReduction* parent) { return set(m_parent, parent); }

  // Appends `child` (a single node) behind the last child and makes this node its parent.
  NxStatus addChild(NxReduction* child);

  // The root of the tree, found through the parent links.
  NxReduction* getGoal();

  // Reports success and writes nothing.
  NxStatus getNextReduction(NxReduction** out) const;

  // Destroys a chain of sibling nodes, beginning with `first`, with their subtrees: for a
  // ReductProc that does not keep the children it was given.
  static void deleteChain(NxReduction* first);

 private:
  static NxStatus get(NxReduction* value, NxReduction** out) {
    *out = value;
    return NxSuccess;
  }
  static NxStatus set(NxReduction*& field, NxReduction* value) {
    field = value;
    return NxSuccess;
  }

  std::uint32_t m_terminal = 0;
  std::int16_t m_number = 0;
  char* m_text = nullptr;
  NxReduction* m_parent = nullptr;
  NxReduction* m_child = nullptr;
  NxReduction* m_next = nullptr;
  NxReduction* m_prev = nullptr;
};

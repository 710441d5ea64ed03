/*
 * Parses by searching first and building second. The search steps through the state network,
 * moving the lexer and a reference-counted stack, and where a way fails it puts lexer, stack and
 * state back to the newest open choice. The counters of the choices still open at acceptance
 * become m_decisions. The building pass needs the lexer rewound to the start, since it puts the
 * same questions to the states in the same order and uses up one decision wherever a second
 * alternative exists. A rejected text is reported at the failure that came furthest.
 */
#include "extras/grammar_parse_run.h"

NxParseStackNode::NxParseStackNode(NxParseState* returnState, std::int16_t number,
                                   NxParseStackNode* below, NxReduction* saved,
                                   NxReduction* savedLast)
    : m_returnState(returnState),
      m_number(number),
      m_below(hold(below)),
      m_saved(saved),
      m_savedLast(savedLast) {}

NxParseStackNode::~NxParseStackNode() {
  delete m_saved;
  release(m_below);
}

// Works in a loop so that a deep stack needs no deep recursion. Clearing m_below before the delete
// keeps the destructor from dropping that reference too; the loop drops it in the next round.
void NxParseStackNode::release(NxParseStackNode* node) {
  while (node != nullptr && --node->m_references == 0) {
    NxParseStackNode* below = node->m_below;
    node->m_below = nullptr;
    delete node;
    node = below;
  }
}

NxBacktrackPosition::NxBacktrackPosition(NxParseStackNode* stackTop, NxParseState* state,
                                         std::uint32_t progress, NxBacktrackPosition* previous)
    : m_stackTop(NxParseStackNode::hold(stackTop)),
      m_state(state),
      m_progress(progress),
      m_previous(previous) {}

NxBacktrackPosition::~NxBacktrackPosition() { NxParseStackNode::release(m_stackTop); }

NxParseRun::NxParseRun(NxParser& parser, NxLexer& lexer)
    : m_parser(parser), m_grammar(*parser.m_grammar), m_lexer(lexer) {}

NxParseRun::~NxParseRun() {
  dropChoices();
  ramFree(m_failText);
  NxParseStackNode::release(m_failTop);
}

void NxParseRun::dropChoices() {
  while (m_choices != nullptr) {
    NxBacktrackPosition* older = m_choices->m_previous;
    delete m_choices;
    m_choices = older;
  }
}

NxStatus NxParseRun::run(NxReduction** tree) {
  auto* accept = new NxStateTransition;
  if (accept == nullptr) return NxFailure;
  // The goal's stack entry returns to m_accept, where this default transition ends the parse.
  accept->setAction(ACTION_ACCEPT);
  m_accept.setDefault(accept);
  if (m_lexer.savePosition(&m_start) != NxSuccess) return NxFailure;
  switch (search()) {
    case Accepted:
      break;
    case Rejected:
      report();
      return NxFailure;
    case NoMemory:
      return NxFailure;
  }
  // The search has moved the lexer through the text, and build has to see the same tokens from the
  // beginning.
  if (m_lexer.restorePosition(m_start) != NxSuccess) return NxFailure;
  return build(tree);
}

void NxParseRun::noteFailure(NxParseStackNode* top, NxParseState* state, std::uint32_t progress) {
  // On equal progress the earlier failure stays, so the report names the first way that came this
  // far.
  if (m_failed && progress <= m_failProgress) return;
  std::int16_t code;
  const char* text;
  m_lexer.peekCode(&code, &text);
  // The copy is made before anything changes, so running out of memory leaves the previous failure
  // complete.
  char* copy = ramAllocStr(text);
  if (copy == nullptr) return;
  ramFree(m_failText);
  m_failText = copy;
  // Releasing before holding is sound even when both are the same entry, because the caller still
  // has its own reference to top.
  NxParseStackNode::release(m_failTop);
  m_failTop = NxParseStackNode::hold(top);
  m_failed = true;
  m_failProgress = progress;
  m_failCode = code;
  m_failState = state;
}

bool NxParseRun::backtrack(NxParseStackNode** top, NxParseState** state, std::uint32_t* progress,
                           std::uint32_t* skip) {
  while (m_choices != nullptr) {
    NxBacktrackPosition* choice = m_choices;
    // Going back is charged to the same work count as going forward, exhausted choices included,
    // so long backtracking also uses up the budget.
    m_work += 1 + choice->m_state->transitionCount();
    if (m_lexer.restorePosition(choice->m_lexer) != NxSuccess) {
      m_noMemory = true;
      return false;
    }
    std::int16_t code;
    const char* text;
    m_lexer.peekCode(&code, &text);
    NxStateTransition* next = nullptr;
    // Tries the alternative after the last one taken: a choice at counter 0 asks for 1, then 2.
    // When there is none left the choice is dropped and the next older one gets its turn.
    if (choice->m_state->distinctAlternative(code, text, &next, choice->m_counter + 1) ==
        NxSuccess) {
      ++choice->m_counter;
      NxParseStackNode::release(*top);
      *top = NxParseStackNode::hold(choice->m_stackTop);
      *state = choice->m_state;
      *progress = choice->m_progress;
      *skip = choice->m_counter;
      return true;
    }
    m_choices = choice->m_previous;
    delete choice;
  }
  return false;
}

NxParseRun::Outcome NxParseRun::search() {
  NxProduction* goal = m_grammar.getGoal();
  NxParseStackNode* top = new NxParseStackNode(&m_accept, goal->getNumber(), nullptr);
  if (top == nullptr) return NoMemory;
  NxParseState* state = goal->getStartState();
  std::uint32_t progress = 0;
  std::uint32_t skip = 0;
  bool resumed = false;
  Outcome outcome = Rejected;
  for (;;) {
    if (m_noMemory) {
      outcome = NoMemory;
      break;
    }
    // A stack entry without a state to return to ends the parse.
    if (state == nullptr) break;
    // The allowance grows with the furthest token reached, not the current one, so going back does
    // not shrink it.
    const std::uint64_t budget =
        NxParserWorkBase + static_cast<std::uint64_t>(NxParserWorkPerToken) * (m_farthest + 1);
    m_work += 1 + state->transitionCount();
    if (m_work > budget) {
      // Too many ways tried: the text counts as not fitting, reported where it came furthest.
      noteFailure(top, state, progress);
      break;
    }
    std::int16_t code;
    const char* text;
    m_lexer.peekCode(&code, &text);
    NxStateTransition* t = nullptr;
    bool failed = state->distinctAlternative(code, text, &t, skip) != NxSuccess;
    // After backtracking the choice for this state is already open with its counter moved on;
    // recording it again would try the same alternatives twice.
    if (!failed && !resumed) {
      NxStateTransition* other = nullptr;
      // Here skip is 0, so this asks whether a second alternative exists. The build pass makes the
      // same test, and the two must agree for the decisions to line up.
      if (state->distinctAlternative(code, text, &other, skip + 1) == NxSuccess) {
        auto* choice = new NxBacktrackPosition(top, state, progress, m_choices);
        if (choice == nullptr || m_lexer.savePosition(&choice->m_lexer) != NxSuccess) {
          delete choice;
          outcome = NoMemory;
          break;
        }
        m_choices = choice;
      }
    }
    resumed = false;
    skip = 0;
    if (!failed) {
      // Leaving the start production before the end of the text, and wanting a literal's
      // contents outside a literal, are ways that fail like any other.
      failed = (t->getAction() == ACTION_RETURN && top->m_below == nullptr &&
                code != GRAMMAR_CODE_END) ||
               (t->getTokenType() == GRAMMAR_CODE_LITERAL && !m_lexer.inLiteral());
    }
    // Taken after the choice has saved the lexer's position, so going back returns to the place
    // before the literal was consumed.
    if (!failed && t->getTokenType() == GRAMMAR_CODE_LITERAL &&
        m_lexer.takeLiteralContents(&text) != NxSuccess) {
      outcome = NoMemory;
      break;
    }
    if (!failed) {
      switch (t->getAction()) {
        case ACTION_CALL: {
          auto* entry = new NxParseStackNode(t->getPushState(), t->getProductionNumber(), top);
          if (entry == nullptr) {
            outcome = NoMemory;
            break;
          }
          // The new entry holds its own reference to the old top, so dropping the loop's reference
          // leaves the old top alive below it.
          NxParseStackNode::release(top);
          top = entry;
          state = t->getNextParseState();
          continue;
        }
        case ACTION_SHIFT:
          state = t->getNextParseState();
          ++progress;
          if (progress > m_farthest) m_farthest = progress;
          if (m_lexer.nextToken(&code, &text) == NxSuccess) continue;
          // A failing nextToken means an unmappable token when the code is GRAMMAR_CODE_NONE; with
          // another code it ends the whole parse as out of memory.
          if (code != GRAMMAR_CODE_NONE) {
            outcome = NoMemory;
            break;
          }
          // A token that cannot be mapped ends this way (another may take a literal whole).
          failed = true;
          break;
        case ACTION_GOTO:
          state = t->getNextParseState();
          continue;
        case ACTION_RETURN: {
          state = top->m_returnState;
          // Held before the release, since the popped entry may be the last owner of the one
          // below.
          NxParseStackNode* below = NxParseStackNode::hold(top->m_below);
          NxParseStackNode::release(top);
          top = below;
          continue;
        }
        // The goal's entry has been popped by now and top is null, which the release after the
        // loop accepts.
        case ACTION_ACCEPT:
          outcome = Accepted;
          break;
      }
      // Breaks out of the switch without failed have set outcome and end the search; a shift onto
      // an unmappable token goes on to backtrack.
      if (!failed) break;
    }
    // Must come before backtrack, which moves the lexer away from the failing token. After a
    // failed shift, state and progress already stand behind the shifted token, so the report shows
    // what was expected next.
    noteFailure(top, state, progress);
    if (!backtrack(&top, &state, &progress, &skip)) {
      outcome = m_noMemory ? NoMemory : Rejected;
      break;
    }
    resumed = true;
  }
  NxParseStackNode::release(top);
  if (outcome != Accepted) return outcome;
  // The open choices, oldest first, are the decisions of the way found.
  std::uint32_t count = 0;
  for (NxBacktrackPosition* c = m_choices; c != nullptr; c = c->m_previous) ++count;
  if (m_decisions.resize(count) != NxSuccess) return NoMemory;
  // The list runs newest first, so the array is filled from its end: counters 1, 2, 0 in the list
  // are stored as 0, 2, 1.
  for (NxBacktrackPosition* c = m_choices; c != nullptr; c = c->m_previous) {
    m_decisions[--count] = c->m_counter;
  }
  dropChoices();
  return Accepted;
}

namespace {

// Appends `node` (and any siblings it brings) behind *last, the last child of `parent`.
void appendChild(NxReduction* parent, NxReduction** last, NxReduction* node) {
  if (*last == nullptr) {
    parent->setChild(node);
  } else {
    (*last)->setNextSibling(node);
  }
  node->setPrevSibling(*last);
  // A node may arrive with siblings, so the walk sets the parent on the whole chain and leaves
  // *last at its end.
  for (NxReduction* n = node; n != nullptr; n->getNextSibling(&n)) {
    n->setParent(parent);
    *last = n;
  }
}

// Takes the children out of `parent`; they keep no parent.
NxReduction* detachChildren(NxReduction* parent) {
  NxReduction* children = nullptr;
  parent->getChild(&children);
  // Cuts the link so that deleting the parent afterwards does not take the children along.
  parent->setChild(nullptr);
  for (NxReduction* n = children; n != nullptr; n->getNextSibling(&n)) n->setParent(nullptr);
  return children;
}

}  // namespace

NxStatus NxParseRun::build(NxReduction** tree) {
  NxProduction* goal = m_grammar.getGoal();
  NxParseStackNode* top = new NxParseStackNode(&m_accept, goal->getNumber(), nullptr);
  NxReduction* current = new NxReduction;
  NxReduction* last = nullptr;
  NxParseState* state = goal->getStartState();
  std::uint32_t decision = 0;
  NxStatus status = top != nullptr && current != nullptr ? NxSuccess : NxFailure;
  // ReductProc sets this flag, and one left over from an earlier parse would make this one fail.
  m_parser.m_noMemory = false;
  while (status == NxSuccess) {
    std::int16_t code;
    const char* text;
    m_lexer.peekCode(&code, &text);
    NxStateTransition* t = nullptr;
    std::uint32_t skip = 0;
    // Only a state with a second alternative uses up a decision; elsewhere skip stays 0. The
    // transition found here is overwritten by the lookup below.
    if (state->distinctAlternative(code, text, &t, 1) == NxSuccess) {
      if (decision >= m_decisions.count()) {
        status = NxFailure;
        break;
      }
      skip = m_decisions[decision++];
    }
    if (state->distinctAlternative(code, text, &t, skip) != NxSuccess ||
        (t->getTokenType() == GRAMMAR_CODE_LITERAL &&
         m_lexer.takeLiteralContents(&text) != NxSuccess)) {
      status = NxFailure;
      break;
    }
    // Taking a literal's contents may have changed the current token, so the leaf is made from a
    // fresh look at it.
    m_lexer.peekCode(&code, &text);
    if (t->getAction() == ACTION_CALL) {
      // The entry parks the unfinished parent and its last child until the called production
      // returns; a fresh node then collects that production's children.
      auto* entry =
          new NxParseStackNode(t->getPushState(), t->getProductionNumber(), top, current, last);
      auto* fresh = new NxReduction;
      if (entry == nullptr || fresh == nullptr) {
        // The entry would delete its saved node, but current still points to it and is deleted
        // after the loop.
        if (entry != nullptr) entry->m_saved = nullptr;
        delete entry;
        delete fresh;
        status = NxFailure;
        break;
      }
      NxParseStackNode::release(top);
      top = entry;
      current = fresh;
      last = nullptr;
      state = t->getNextParseState();
    } else if (t->getAction() == ACTION_SHIFT) {
      auto* leaf = new NxReduction(code, reinterpret_cast<const unsigned char*>(text));
      if (leaf == nullptr || leaf->string() == nullptr) {
        delete leaf;
        status = NxFailure;
        break;
      }
      appendChild(current, &last, leaf);
      if (m_lexer.nextToken(&code, &text) != NxSuccess) status = NxFailure;
      state = t->getNextParseState();
    } else if (t->getAction() == ACTION_GOTO) {
      state = t->getNextParseState();
    } else if (t->getAction() == ACTION_RETURN) {
      // The children go to ReductProc detached, so the temporary node that collected them can be
      // deleted alone.
      NxReduction* node = m_parser.ReductProc(top->m_number, detachChildren(current));
      // The flag decides, not the returned pointer: a null node without it is no failure and just
      // adds nothing to the tree.
      if (m_parser.m_noMemory) {
        delete node;
        status = NxFailure;
        break;
      }
      delete current;
      current = top->m_saved;
      last = top->m_savedLast;
      // Ownership has moved back to current; without this the release below would delete the node.
      top->m_saved = nullptr;
      // The goal's entry was made without a saved node, so null marks the outermost production.
      if (current == nullptr) {
        // The start production is complete: its node is what the parse hands out.
        current = node;
        last = nullptr;
      } else if (node != nullptr) {
        appendChild(current, &last, node);
      }
      state = top->m_returnState;
      NxParseStackNode* below = NxParseStackNode::hold(top->m_below);
      NxParseStackNode::release(top);
      top = below;
      if (state == nullptr) status = NxFailure;
    } else {
      *tree = current;
      // The tree now belongs to the caller, and the delete after the loop must not touch it.
      current = nullptr;
      break;
    }
  }
  delete current;
  NxParseStackNode::release(top);
  return status;
}

void NxParseRun::report() {
  if (!m_failed) return;
  // The entries from the outermost inwards.
  std::uint32_t depth = 0;
  for (NxParseStackNode* n = m_failTop; n != nullptr; n = n->m_below) ++depth;
  GrammarBuffer<NxParseStackNode*> entries;
  if (entries.resize(depth) != NxSuccess) return;
  // With three entries the innermost is stored at index 2 and the outermost at 0.
  for (NxParseStackNode* n = m_failTop; n != nullptr; n = n->m_below) entries[--depth] = n;
  NxStateTransition* expected = m_failState != nullptr ? m_failState->getTransitions() : nullptr;
  for (std::uint32_t i = 0; i < entries.count(); ++i) {
    NxProduction* production = m_grammar.findProduction(entries[i]->m_number);
    const char* name = production != nullptr ? production->getName() : nullptr;
    // A result other than 0 stops the report; 0 passes on to the next production inwards.
    if (m_parser.FailProc(m_failCode, reinterpret_cast<const unsigned char*>(m_failText),
                          entries[i]->m_number, reinterpret_cast<const unsigned char*>(name),
                          expected) != 0) {
      break;
    }
  }
}

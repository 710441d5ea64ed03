// What the productions of a grammar can begin with and whether they can match empty input.
#include "extras/grammar_compile.h"
#include "extras/grammar_lexer.h"

namespace {

// A production called where no token has been read yet since the caller began.
struct LeftCall {
  std::uint32_t callee;  // index of the called production
  NxBNFElement* at;      // the item that calls it
};

// One production in the search for left recursion.
struct Node {
  NxProduction* production;
  std::uint32_t firstCall;
  std::uint32_t callCount;
  std::uint32_t nextCall;
  std::uint32_t colour;  // 0 not seen, 1 on the search path, 2 done
};

NxBNFElement* nextSequential(NxBNFElement* e) {
  e->getNextSequential(&e);
  return e;
}

NxBNFElement* nextAlternation(NxBNFElement* e) {
  e->getNextAlternation(&e);
  return e;
}

NxBNFElement* contents(NxBNFElement* e) {
  e->getContains(&e);
  return e;
}

NxProduction* callee(const NxBNFElement* e) {
  NxProduction* p = nullptr;
  e->getNonTerminal(&p);
  return p;
}

// Whether one of the alternatives can match empty input, from the items' marks.
bool alternativesNullable(NxBNFElement* head) {
  for (NxBNFElement* alternative = head; alternative != nullptr;
       alternative = nextAlternation(alternative)) {
    bool all = true;
    for (NxBNFElement* e = alternative; e != nullptr && all; e = nextSequential(e))
      all = e->m_nullable;
    if (all) return true;
  }
  return false;
}

// Marks every item under head by what the productions' marks say now; returns whether the
// alternatives can match empty input.
bool markNullable(NxBNFElement* head) {
  for (NxBNFElement* alternative = head; alternative != nullptr;
       alternative = nextAlternation(alternative)) {
    for (NxBNFElement* e = alternative; e != nullptr; e = nextSequential(e)) {
      if (e->getBracket() != BRACKET_NONE) {
        bool inner = markNullable(contents(e));
        e->m_nullable =
            inner || e->getBracket() == BRACKET_OPTIONAL || e->getClosure() == CLOSURE_ZERO_OR_MORE;
      } else {
        NxProduction* p = callee(e);
        e->m_nullable = p != nullptr && p->m_nullable;
      }
    }
  }
  return alternativesNullable(head);
}

void setErrorAt(NxGrammarError* error, std::uint16_t message, const NxProduction* p,
                const NxBNFElement* e) {
  *error = NxGrammarError{};
  error->message = message;
  error->entry = p->m_entry;
  error->line = e->m_line;
  error->column = e->m_column;
}

// A group repeated with "*" or "+" whose body can match empty input would repeat for ever.
NxStatus checkRepeats(const NxProduction* p, NxBNFElement* head, NxGrammarError* error) {
  for (NxBNFElement* alternative = head; alternative != nullptr;
       alternative = nextAlternation(alternative)) {
    for (NxBNFElement* e = alternative; e != nullptr; e = nextSequential(e)) {
      if (e->getBracket() == BRACKET_NONE) continue;
      if (e->getClosure() != CLOSURE_NONE && alternativesNullable(contents(e))) {
        setErrorAt(error, GRAMMAR_MSG_EMPTY_REPEAT, p, e);
        grammarSetText(error->text, p->getName());
        return NxFailure;
      }
      if (checkRepeats(p, contents(e), error) != NxSuccess) return NxFailure;
    }
  }
  return NxSuccess;
}

NxStatus collectLeftCalls(NxBNFElement* head, GrammarBuffer<LeftCall>& calls) {
  for (NxBNFElement* alternative = head; alternative != nullptr;
       alternative = nextAlternation(alternative)) {
    for (NxBNFElement* e = alternative; e != nullptr; e = nextSequential(e)) {
      if (e->getBracket() != BRACKET_NONE) {
        if (collectLeftCalls(contents(e), calls) != NxSuccess) return NxFailure;
      } else if (NxProduction* p = callee(e)) {
        if (calls.push(LeftCall{p->m_mark, e}) != NxSuccess) return NxFailure;
      }
      if (!e->m_nullable) break;
    }
  }
  return NxSuccess;
}

NxStatus addFirst(NxTokenNode** list, std::int16_t code, const char* text) {
  if (*list != nullptr) return (*list)->addToList(code, text);
  *list = new NxTokenNode(code, text);
  return *list != nullptr && (text == nullptr || (*list)->getTokenString() != nullptr) ? NxSuccess
                                                                                       : NxFailure;
}

NxStatus addFirstAlternatives(NxBNFElement* head, NxTokenNode** list) {
  for (NxBNFElement* alternative = head; alternative != nullptr;
       alternative = nextAlternation(alternative)) {
    for (NxBNFElement* e = alternative; e != nullptr; e = nextSequential(e)) {
      NxStatus status;
      if (e->getBracket() != BRACKET_NONE) {
        status = addFirstAlternatives(contents(e), list);
      } else if (NxProduction* p = callee(e)) {
        NxTokenNode* first = nullptr;
        p->getFirstList(&first);
        status = NxSuccess;
        for (NxTokenNode* n = first; n != nullptr && status == NxSuccess; n = n->nextNode()) {
          status = addFirst(list, n->getTokenType(), n->getTokenString());
        }
      } else {
        status = addFirst(list, e->getTokenType(), e->getTokenStringPtr());
      }
      if (status != NxSuccess) return NxFailure;
      if (!e->m_nullable) break;
    }
  }
  return NxSuccess;
}

NxBNFElement* compiled(const NxProduction* p) {
  NxBNFElement* head = nullptr;
  p->getCompiledProduction(&head);
  return head;
}

NxProduction* following(NxProduction* p) {
  p->getNextProduction(&p);
  return p;
}

NxStatus noMemory(NxGrammarError* error) {
  *error = NxGrammarError{};
  error->message = GRAMMAR_MSG_NO_MEMORY;
  return NxFailure;
}

}  // namespace

NxStatus grammarAnalyse(NxProduction* productions, NxGrammarError* error) {
  GrammarBuffer<Node> nodes;
  for (NxProduction* p = productions; p != nullptr; p = following(p)) {
    p->m_mark = nodes.count();
    p->m_nullable = false;
    if (nodes.push(Node{p, 0, 0, 0, 0}) != NxSuccess) return noMemory(error);
  }

  // What can match empty input: the productions' marks only ever turn on, so this settles.
  for (bool changed = true; changed;) {
    changed = false;
    for (std::uint32_t i = 0; i < nodes.count(); ++i) {
      NxProduction* p = nodes[i].production;
      bool nullable = markNullable(compiled(p));
      if (nullable != p->m_nullable) {
        p->m_nullable = nullable;
        changed = true;
      }
    }
  }
  for (std::uint32_t i = 0; i < nodes.count(); ++i) {
    if (checkRepeats(nodes[i].production, compiled(nodes[i].production), error) != NxSuccess) {
      return NxFailure;
    }
  }

  // Left recursion: a production that can call itself, directly or through others, before any
  // token is read. A depth-first search over the calls made before the first token; its finishing
  // order puts every production after those it calls there.
  GrammarBuffer<LeftCall> calls;
  for (std::uint32_t i = 0; i < nodes.count(); ++i) {
    nodes[i].firstCall = calls.count();
    if (collectLeftCalls(compiled(nodes[i].production), calls) != NxSuccess) return noMemory(error);
    nodes[i].callCount = calls.count() - nodes[i].firstCall;
  }
  GrammarBuffer<std::uint32_t> path;
  GrammarBuffer<std::uint32_t> finished;
  for (std::uint32_t root = 0; root < nodes.count(); ++root) {
    if (nodes[root].colour != 0) continue;
    nodes[root].colour = 1;
    if (path.push(root) != NxSuccess) return noMemory(error);
    while (path.count() != 0) {
      Node& top = nodes[path[path.count() - 1]];
      if (top.nextCall == top.callCount) {
        top.colour = 2;
        if (finished.push(path[path.count() - 1]) != NxSuccess) return noMemory(error);
        path.truncate(path.count() - 1);
        continue;
      }
      const LeftCall& call = calls[top.firstCall + top.nextCall++];
      Node& next = nodes[call.callee];
      if (next.colour == 1) {
        setErrorAt(error, GRAMMAR_MSG_LEFT_RECURSIVE, top.production, call.at);
        grammarSetText(error->text, next.production->getName());
        grammarSetText(error->other, top.production->getName());
        return NxFailure;
      }
      if (next.colour == 0) {
        next.colour = 1;
        if (path.push(call.callee) != NxSuccess) return noMemory(error);
      }
    }
  }

  for (std::uint32_t i = 0; i < finished.count(); ++i) {
    NxProduction* p = nodes[finished[i]].production;
    NxTokenNode* old = nullptr;
    p->getFirstList(&old);
    delete old;
    NxTokenNode* first = nullptr;
    NxStatus status = addFirstAlternatives(compiled(p), &first);
    p->setFirstList(first);
    if (status != NxSuccess) return noMemory(error);
  }
  return NxSuccess;
}

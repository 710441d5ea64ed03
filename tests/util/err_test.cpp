// Error records, error lists and the per-thread error keeper.
#include "errors/err.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/bosrestab.h"
#include "threads/mds.h"

namespace {

// Installs a list as the thread's current list for the life of the fixture.
class ScopedErrorList {
 public:
  // The list is installed in the body, after the member has been built. The destructor body gives
  // it up before the member is destroyed, so the keeper is not left pointing to a dead list.
  // Scopes have to nest, because the list given up is the latest one installed.
  explicit ScopedErrorList(bool keepAll, void* owner = nullptr) : list(owner, keepAll) {
    NxErrorKeeper::setErrorList(&list);
  }
  ~ScopedErrorList() { NxErrorKeeper::giveUpErrorList(); }
  NxErrorList list;
};

// A message table served for any path, so that a resource library "loads" without a file.
const DrvResourceEntry kEntries[] = {
    {10, sizeof "first %s1 %n2" - 1, "first %s1 %n2"},
    {11, sizeof " (column %n1)" - 1, " (column %n1)"},
    {12, sizeof "plain %s1" - 1, "plain %s1"},
};
// The 3 is the number of rows in kEntries and has to change with them. The lengths there leave out
// the closing NUL.
const DrvResourceTable kTable = {DRV_RESOURCE_MAGIC, DRV_RESOURCE_VERSION, 3, kEntries};

class TableLoader : public BosLibraryLoader {
 public:
  // The loader itself serves as a non-null handle; symbol() and close() do not look at it.
  void* open(const char*) override { return this; }
  const void* symbol(void*, const char*) override { return &kTable; }
  void close(void*) override {}
};

// The member initialisers run before the constructor body, so the load starts with a null library
// and a count of 0. The destructor body frees the library while the loader still exists.
class Messages {
 public:
  Messages() {
    EXPECT_EQ(bosLoadResourceDLL(bosUtilModule(), 0, &library, &refs, &loader), NxSuccess);
  }
  ~Messages() { bosFreeResourceDLL(&library, &refs); }
  TableLoader loader;
  BosResource* library = nullptr;
  std::uint32_t refs = 0;
};

// "E" / "W" letters of a list's records, in order.
std::string kinds(NxErrorList& list) {
  std::string out;
  for (std::uint32_t i = 0; i < list.count(); ++i) out += list.errorAt(i)->isWarning() ? 'W' : 'E';
  return out;
}

std::string texts(NxErrorList& list) {
  NxString out;
  EXPECT_EQ(list.concatErrors(&out, ';'), NxSuccess);
  // An empty result may have a null text, from which a std::string must not be built.
  return out.text() != nullptr ? std::string(out.text(), out.length()) : std::string();
}

TEST(ErrorKeeper, FirstErrorRuleAndMix) {
  // Without keepAll, records are accepted up to and including the first error. "WEE" keeps the
  // warning and one error, which makes the mix ErrorsMixBoth; "EWW" loses both warnings.
  struct Case {
    bool keepAll;
    const char* posted;  // W warning, E error
    const char* kept;
    ErrorsMix mix;
  } cases[] = {
      {false, "", "", ErrorsMixEmpty},
      {false, "W", "W", ErrorsMixWarnings},
      {false, "E", "E", ErrorsMixErrors},
      {false, "EE", "E", ErrorsMixErrors},
      {false, "WEE", "WE", ErrorsMixBoth},
      {false, "EWW", "E", ErrorsMixErrors},  // after the first error nothing more is kept
      {false, "WWE", "WWE", ErrorsMixBoth},
      {true, "EE", "EE", ErrorsMixErrors},
      {true, "WEWE", "WEWE", ErrorsMixBoth},
  };
  for (const Case& c : cases) {
    // A new list for each row, so that an error kept in one row cannot block the next.
    ScopedErrorList scope(c.keepAll);
    for (const char* p = c.posted; *p != '\0'; ++p) {
      addDatabaseError(1, 0, "t", *p == 'W' ? ErrorTypeWarning : ErrorTypeError);
    }
    EXPECT_EQ(kinds(scope.list), c.kept) << c.posted << " keepAll=" << c.keepAll;
    EXPECT_EQ(scope.list.getErrorsMix(), c.mix) << c.posted << " keepAll=" << c.keepAll;
  }
}

TEST(ErrorKeeper, DiscardedErrorGoesToTheDummy) {
  Messages messages;
  ScopedErrorList scope(false);
  // The markers are filled in the order of the operands: "A" replaces %s1 and -3 replaces %n2.
  NxError& first = errPostMessageFrom(messages.library, 10) << "A" << std::int32_t{-3};
  EXPECT_STREQ(first.getErrorText(), "first A -3");
  EXPECT_EQ(first.messageNumber(), 10);
  EXPECT_FALSE(first.isWarning());

  // The list already holds its first error, so this one is dropped. The caller still gets a valid
  // reference and can go on streaming without a check.
  NxError& second = errPostMessageFrom(messages.library, 12);
  EXPECT_EQ(&second, &scope.list.getDummyError());
  second << "swallowed" << std::uint32_t{1};
  second.appendText("more");
  second.setType(ErrorTypeWarning);
  EXPECT_STREQ(second.getErrorText(), "");
  EXPECT_FALSE(second.isWarning());
  EXPECT_EQ(scope.list.count(), 1u);
  EXPECT_EQ(NxErrorKeeper::getLastErrorNumber(), 10);
}

TEST(ErrorKeeper, AbsentMessageIsEmptyAndNativeCodeKept) {
  ScopedErrorList scope(true);
  errPostMessageFrom(nullptr, 10) << "x";  // no resource library: empty text
  // The record itself was added, only without text; otherwise there would be no last error to ask.
  EXPECT_STREQ(NxErrorKeeper::getLastError()->getErrorText(), "");
  // Text from the database is no template, so its %s1 must survive. The message number 77 and the
  // native code -1017 are kept apart.
  addDatabaseError(77, -1017, "ORA-01017: invalid %s1 kept verbatim", ErrorTypeError);
  EXPECT_EQ(NxErrorKeeper::getLastNativeError(), -1017);
  EXPECT_EQ(NxErrorKeeper::getLastErrorNumber(), 77);
  EXPECT_STREQ(NxErrorKeeper::getLastError()->getErrorText(),
               "ORA-01017: invalid %s1 kept verbatim");
  EXPECT_EQ(NxErrorKeeper::getLastError()->secondNumber(), 0);
  EXPECT_STREQ(NxErrorKeeper::getLastError()->state(), "");
}

TEST(ErrorKeeper, AppendedMessageFillsFromTheFirstMarker) {
  Messages messages;
  ScopedErrorList scope(false);
  errPostMessageFrom(messages.library, 12) << "done";
  // The marker numbers of the appended text start again at 1. The %s1 before it is already filled,
  // so 4 goes to the new %n1.
  errAppendMessageFrom(messages.library, 11) << std::uint32_t{4};
  EXPECT_STREQ(NxErrorKeeper::getLastError()->getErrorText(), "plain done (column 4)");
  NxErrorKeeper::appendTextToLastError(" [%s1]") << "x";
  EXPECT_STREQ(NxErrorKeeper::getLastError()->getErrorText(), "plain done (column 4) [x]");
}

TEST(ErrorKeeper, TypeChangeAndClear) {
  ScopedErrorList scope(false);
  addDatabaseError(1, 0, "a", ErrorTypeError);
  // Retyping the only error leaves the list without one, so it accepts records again.
  NxErrorKeeper::setLastErrorType(ErrorTypeWarning);
  EXPECT_EQ(scope.list.getErrorsMix(), ErrorsMixWarnings);
  addDatabaseError(2, 0, "b", ErrorTypeError);  // the first error now, so it stays
  EXPECT_EQ(kinds(scope.list), "WE");
  NxErrorKeeper::clearLastError();
  EXPECT_EQ(NxErrorKeeper::getLastErrorNumber(), 1);
  NxErrorKeeper::clearLastError();
  NxErrorKeeper::clearLastError();  // empty list: nothing
  EXPECT_EQ(NxErrorKeeper::getLastError(), nullptr);
  EXPECT_EQ(NxErrorKeeper::getLastErrorNumber(), 0);
}

TEST(ErrorKeeper, MemoryErrorStandsInForTheLastRecord) {
  ScopedErrorList scope(false);
  addDatabaseError(1, 0, "w", ErrorTypeWarning);
  addDatabaseError(2, 0, "e", ErrorTypeError);
  NxErrorKeeper::addMemoryError();  // keep-all off: the error makes room first
  // Only the warning is counted. The memory error is not among the numbered records, although
  // getLastError() below returns it.
  EXPECT_EQ(kinds(scope.list), "W");
  NxError* last = NxErrorKeeper::getLastError();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->messageNumber(), 30190);
  EXPECT_STREQ(last->getErrorText(), "Out Of Memory");
  EXPECT_FALSE(last->isWarning());

  // Inert: nothing done through the keeper or the record changes it.
  NxErrorKeeper::setLastErrorType(ErrorTypeWarning);
  NxErrorKeeper::appendTextToLastError(" %s1") << "x";
  *last << "y" << std::uint32_t{1};
  EXPECT_STREQ(last->getErrorText(), "Out Of Memory");
  EXPECT_FALSE(last->isWarning());

  // Removing it only clears the out-of-memory state; the counted warning stays and becomes the
  // last error again. The returned record is static and must not be deleted, unlike an ordinary
  // removed one.
  EXPECT_EQ(scope.list.removeLastError(), last);
  EXPECT_FALSE(scope.list.outOfMemory());
  EXPECT_EQ(NxErrorKeeper::getLastErrorNumber(), 1);
  NxErrorKeeper::addMemoryError();
  NxErrorKeeper::clearLastError();  // removes the flag, deletes nothing static
  EXPECT_EQ(NxErrorKeeper::getLastErrorNumber(), 1);
}

TEST(ErrorKeeper, PostingWithoutMemory) {
  Messages messages;
  {
    ScopedErrorList scope(true);
    // The argument picks which of the following allocations fails, and 0 turns the failure off
    // again. It is set right before the call under test, since an allocation in between would
    // shift the count.
    ramTestFailNth(1);  // the record itself
    NxError& posted = errPostMessageFrom(messages.library, 12) << "x";
    ramTestFailNth(0);
    EXPECT_EQ(&posted, &scope.list.getDummyError());
    EXPECT_TRUE(scope.list.outOfMemory());  // the failure still shows
    EXPECT_EQ(NxErrorKeeper::getLastErrorNumber(), 30190);
  }
  {
    ScopedErrorList scope(true);
    ramTestFailNth(2);  // the record's text: an empty text that ignores its parameters
    NxError& posted = errPostMessageFrom(messages.library, 12);
    ramTestFailNth(0);
    // The record is kept even though its text could not be allocated.
    EXPECT_EQ(scope.list.count(), 1u);
    posted << "x";
    EXPECT_STREQ(posted.getErrorText(), "");
  }
  {
    ScopedErrorList scope(true);
    NxError& posted = errPostMessageFrom(messages.library, 10);
    // Set only after posting, so the failure hits the growth of the text and not the record.
    ramTestFailNth(1);  // growth while filling the first parameter
    NxError& rest = posted << "a text long enough to make the record's text grow";
    ramTestFailNth(0);
    // The failed operator returns the dummy in place of the record, so the rest of a chain goes
    // nowhere. Otherwise the 5 could fill a marker of a half-finished text.
    EXPECT_EQ(&rest, &scope.list.getDummyError());
    rest << std::int32_t{5};
    EXPECT_EQ(std::string(posted.getErrorText()).find('5'), std::string::npos);
  }
}

TEST(ErrorKeeper, WithoutACurrentListEverythingIsANoOp) {
  // A list left installed by an earlier test on this thread would make the checks below
  // meaningless, so the test stops here.
  ASSERT_EQ(NxErrorKeeper::currentList(), nullptr);
  NxError& posted = errPostMessage(2701) << "12x" << std::uint32_t{3};
  EXPECT_EQ(&posted, &errDummyError());
  EXPECT_EQ(&addDatabaseError(1, 2, "t", ErrorTypeError), &errDummyError());
  EXPECT_EQ(&errAppendMessage(2702), &errDummyError());
  EXPECT_EQ(&NxErrorKeeper::addError(new NxError(1, "t", ErrorTypeError, 0, 0)), &errDummyError());
  NxErrorKeeper::addMemoryError();
  NxErrorKeeper::clearLastError();
  NxErrorKeeper::setLastErrorType(ErrorTypeWarning);
  EXPECT_EQ(NxErrorKeeper::getLastError(), nullptr);
  EXPECT_EQ(NxErrorKeeper::getLastErrorNumber(), 0);
  EXPECT_EQ(NxErrorKeeper::getOwnerOfList(), nullptr);
  EXPECT_EQ(NxErrorKeeper::giveUpErrorList(), nullptr);
  EXPECT_STREQ(errDummyError().getErrorText(), "");
}

TEST(ErrorKeeper, NestedListsAndOwners) {
  int owner1 = 0;
  int owner2 = 0;
  NxErrorList outer(&owner1, false);
  NxErrorList inner(&owner2, false);
  NxErrorKeeper::setErrorList(&outer);
  // The lists form a stack: the outer one stays beneath and becomes current again when the inner
  // one is given up.
  NxErrorKeeper::setErrorList(&inner);
  EXPECT_EQ(NxErrorKeeper::getOwnerOfList(), &owner2);
  addDatabaseError(1, 0, "in", ErrorTypeError);
  EXPECT_EQ(NxErrorKeeper::giveUpErrorList(), &inner);
  EXPECT_EQ(NxErrorKeeper::getOwnerOfList(), &owner1);
  addDatabaseError(2, 0, "out", ErrorTypeError);
  EXPECT_EQ(NxErrorKeeper::giveUpErrorList(), &outer);
  EXPECT_EQ(NxErrorKeeper::currentList(), nullptr);
  // Giving up a list does not empty it; both still hold what was posted while they were current.
  EXPECT_EQ(texts(inner), "in");
  EXPECT_EQ(texts(outer), "out");
}

TEST(ErrorList, PositionsAndWalking) {
  ScopedErrorList scope(true);
  for (const char* t : {"a", "b", "c"}) addDatabaseError(1, 0, t, ErrorTypeError);
  // The last record moves to the front and the others shift back by one: a, b, c becomes c, a, b.
  scope.list.moveLastErrorToPos(0);
  EXPECT_EQ(texts(scope.list), "c;a;b");
  scope.list.moveLastErrorToPos(3);  // at or past the end: nothing
  EXPECT_EQ(texts(scope.list), "c;a;b");

  // The given position itself is not changed, so "c" stays an error. appendTextStartingAtPos below
  // does include its position.
  scope.list.setWarningAfterPos(0);
  EXPECT_EQ(kinds(scope.list), "EWW");
  scope.list.setWarningAfterPos(5);
  EXPECT_EQ(kinds(scope.list), "EWW");
  scope.list.appendTextStartingAtPos("!", 1);
  EXPECT_EQ(texts(scope.list), "c;a!;b!");

  std::string walked;
  for (NxError* e = scope.list.getFirstNode(); e != nullptr; e = scope.list.getNextNode()) {
    walked += e->getErrorText();
  }
  EXPECT_EQ(walked, "ca!b!");
  // This also moves the cursor, which stands for the record to hand out next: after position 1 it
  // is 2, so getNextNode() returns "b!".
  EXPECT_STREQ(scope.list.getNodeAtPos(1)->getErrorText(), "a!");
  EXPECT_STREQ(scope.list.getNextNode()->getErrorText(), "b!");
  EXPECT_EQ(scope.list.getNodeAtPos(3), nullptr);
  EXPECT_EQ(scope.list.getNextNode(), nullptr);  // the cursor stayed at the end

  NxError* first = scope.list.removeFirstError();
  EXPECT_STREQ(first->getErrorText(), "c");
  // Removal passes ownership of the record to the caller.
  delete first;
  EXPECT_STREQ(scope.list.getNextNode()->getErrorText(), "a!");  // the cursor went back to 0
}

TEST(ErrorKeeper, UtilityLibraryMessagesPostWithTheirNumbers) {
  // The messages posted without a library argument take their texts from here, so this has to come
  // first. The inner block ends the list before the library is released.
  mdsPerTaskInit();  // takes the utility library's resource library
  {
    ScopedErrorList scope(true);
    errPostMessage(2701) << "99999999999";
    errPostMessage(30190);
    // Only the parameter is looked for, so the wording of the message may change.
    EXPECT_NE(std::string(scope.list.errorAt(0)->getErrorText()).find("99999999999"),
              std::string::npos);
    EXPECT_EQ(scope.list.errorAt(0)->messageNumber(), 2701);
    EXPECT_STREQ(scope.list.errorAt(1)->getErrorText(), "Out Of Memory");
  }
  mdsPerTaskTerm();
}

TEST(ErrorKeeper, StaticRecordsAreSharedSafelyByThreads) {
  constexpr int kThreads = 4;
  std::atomic<int> good{0};
  // The current list belongs to the thread, but the dummy and the memory error are shared by all
  // of them. Each round writes to both and then checks that neither has changed.
  auto work = [&good] {
    for (int round = 0; round < 200; ++round) {
      NxErrorList list(nullptr, false);
      NxErrorKeeper::setErrorList(&list);
      addDatabaseError(1, 0, "e", ErrorTypeError);
      errPostMessage(2) << "into the dummy" << std::uint32_t{1};  // discarded
      // Keep-all is off, so this takes the place of error 1, and the last number must be 30190.
      NxErrorKeeper::addMemoryError();
      NxErrorKeeper::appendTextToLastError("x") << "y";
      NxErrorKeeper::setLastErrorType(ErrorTypeWarning);
      NxError* last = NxErrorKeeper::getLastError();
      bool ok = last != nullptr && last->messageNumber() == 30190 && !last->isWarning() &&
                std::string(last->getErrorText()) == "Out Of Memory" &&
                std::string(errDummyError().getErrorText()).empty();
      // Given up before the early return and before the local list goes out of scope.
      NxErrorKeeper::giveUpErrorList();
      if (!ok) return;
    }
    // Reached only if all 200 rounds passed. A failed thread returns without counting, so the
    // total stays below kThreads.
    ++good;
  };
  std::vector<std::future<void>> running;
  for (int i = 0; i < kThreads; ++i) running.push_back(std::async(std::launch::async, work));
  for (auto& f : running) {
    ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  }
  EXPECT_EQ(good.load(), kThreads);
}

}  // namespace

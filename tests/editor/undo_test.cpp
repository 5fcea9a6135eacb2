// The undo history: ring of snapshot numbers, bounded steps, saved mark, file lifetimes.
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Helpers.h"
#include "editor/UndoItem.h"
#include "editor/UndoManager.h"
#include "tests/common/TestSupport.h"

namespace {

// A step that keeps its state in a file named by the history's id and ring number, the way a
// page's steps do; undo records which state it restored.
class FileStep : public UndoItem {
 public:
  // Tests UndoManager through FileStep. FileStep writes its action text to a file named by the
  // manager's id and current ring number, then advances that number. On undo it reads that file
  // back into a shared list and steps the number back. UndoTest books steps into a manager holding
  // ten steps, whose id is the largest unsigned 64-bit value, and counts the files for ring
  // numbers 0 to 9. The tests cover wrapping ring numbers, dropping the oldest of eleven steps,
  // the saved mark, failed restores and clear. They also check that ending the manager deletes the
  // files while deleting a step alone does not.
  FileStep(const std::string& action, UndoManager& m, const std::string& dir,
           std::vector<std::string>* restored)
      : UndoItem(action, m), restored(restored) {
    // The name is built before nextNumber, so it carries the number this step occupies; file(n) in
    // the fixture rebuilds the same pattern.
    fileName = dir + "/undo-" + std::to_string(m.id) + "-" + std::to_string(m.number) + ".tmp";
    ringNumber = m.number;
    testsupport::writeFile(fileName, action);
    // Advancing here means each constructed step takes a ring number even if it is never added, as
    // the lone step in the lifetime test shows.
    m.nextNumber();
  }
  bool undo() override {
    // Returning false makes the manager keep the newest step, its file and the ring number, as
    // AFailedRestoreKeepsTheNewestStep checks.
    if (failUndo) return false;
    restored->push_back(testsupport::readFile(fileName));
    // The restored step gives back one ring number, so the next booked step reuses the number of
    // the step that was undone.
    manager->prevNumber();
    return true;
  }
  // Deleting a step leaves its file in place; only clear removes it, which the lifetime test
  // relies on.
  void clear() override { g_unlink(fileName.c_str()); }

  std::string fileName;
  unsigned int ringNumber;
  bool failUndo = false;
  // Points at the fixture's list, which must outlive every step that records into it.
  std::vector<std::string>* restored;
};

class UndoTest : public ::testing::Test {
 protected:
  FileStep* book(const std::string& action) {
    // The constructor has already written the file and advanced the number before the manager
    // receives the step; the test never deletes the returned pointer itself.
    auto* step = new FileStep(action, *manager, dir, &restored);
    manager->addItem(step);
    return step;
  }
  std::string file(unsigned int n) {
    return dir + "/undo-" + std::to_string(manager->id) + "-" + std::to_string(n) + ".tmp";
  }
  int fileCount() {
    int count = 0;
    // Only ring numbers 0 to 9 are probed, matching the ten steps the fixture's manager holds.
    for (unsigned int n = 0; n < 10; ++n) count += FileExists(file(n)) ? 1 : 0;
    return count;
  }

  std::string dir = testsupport::makeTempDir("undo");
  // The id is the largest unsigned 64-bit value, so the expected file name shows that the id is
  // printed in full.
  std::unique_ptr<UndoManager> manager = std::make_unique<UndoManager>(10, 18446744073709551615ull);
  std::vector<std::string> restored;
};

TEST_F(UndoTest, RingNumbersWrapAndTheEleventhStepDropsTheOldestButKeepsItsFile) {
  FileStep* first = book("s0");
  EXPECT_EQ(0u, first->ringNumber);
  EXPECT_EQ(1u, manager->number);
  EXPECT_EQ("undo-18446744073709551615-0.tmp", first->fileName.substr(dir.size() + 1));
  // Nine more steps take ring numbers 1 to 9, after which number wraps back to 0; items.front() is
  // the newest step.
  for (int i = 1; i < 10; ++i) book("s" + std::to_string(i));
  EXPECT_EQ(9u, static_cast<FileStep*>(manager->items.front())->ringNumber);
  EXPECT_EQ(0u, manager->number);
  EXPECT_EQ(10u, manager->items.size());

  // The eleventh step reuses ring number 0 and overwrites that file, and the manager drops s0 from
  // the back, so s1 becomes the oldest.
  FileStep* eleventh = book("s10");
  EXPECT_EQ(0u, eleventh->ringNumber);
  EXPECT_EQ(10u, manager->items.size());
  EXPECT_EQ("s1", manager->items.back()->action);
  // Dropping s0 deletes no file, so all ten numbers still have one, and number 0 now holds s10's
  // text.
  EXPECT_EQ(10, fileCount());
  EXPECT_EQ("s10", testsupport::readFile(file(0)));
}

TEST_F(UndoTest, CurrentActionNeedsTwoSteps) {
  EXPECT_EQ("", manager->getCurrentAction());
  book("Schaltung geladen");
  // With one step there is nothing below it to undo to, so the action text stays empty until a
  // second step exists.
  EXPECT_EQ("", manager->getCurrentAction());
  book("Komponente bewegen");
  EXPECT_EQ("Komponente bewegen", manager->getCurrentAction());
}

TEST_F(UndoTest, UndoRestoresTheStepBelowAndFreesTheNewestNumber) {
  book("base");
  book("edit");
  bool saved = true;
  // Undo calls the base step's undo, which reads back "base" and steps the number from 2 to 1;
  // edit is removed and its file for number 1 deleted.
  ASSERT_TRUE(manager->undo(saved));
  // Base was never marked with setSaved, so saved comes back false.
  EXPECT_FALSE(saved);
  EXPECT_EQ(std::vector<std::string>{"base"}, restored);
  EXPECT_FALSE(FileExists(file(1)));
  EXPECT_EQ(1u, manager->number);
  EXPECT_EQ(1u, manager->items.size());
  EXPECT_EQ(1u, book("again")->ringNumber);
}

TEST_F(UndoTest, UndoWithOnlyTheBaseSnapshotDoesNothing) {
  bool saved = true;
  // Neither an empty history nor a lone base step is undone: undo returns false and leaves the
  // flag, the list, the file and the number unchanged.
  EXPECT_FALSE(manager->undo(saved));
  book("base");
  EXPECT_FALSE(manager->undo(saved));
  EXPECT_TRUE(saved);
  EXPECT_EQ(1u, manager->items.size());
  EXPECT_TRUE(FileExists(file(0)));
  EXPECT_EQ(1u, manager->number);
  EXPECT_TRUE(restored.empty());
}

TEST_F(UndoTest, AFailedRestoreKeepsTheNewestStep) {
  FileStep* base = book("base");
  book("edit");
  // The failure is set on base because undo restores the step below the newest one, not the newest
  // itself.
  base->failUndo = true;
  bool saved = true;
  EXPECT_FALSE(manager->undo(saved));
  EXPECT_TRUE(saved);
  EXPECT_EQ(2u, manager->items.size());
  EXPECT_TRUE(FileExists(file(1)));
  EXPECT_EQ(2u, manager->number);
}

TEST_F(UndoTest, SavedMarkFollowsSetSaved) {
  book("base");
  manager->setSaved();
  book("edit");
  bool saved = false;
  ASSERT_TRUE(manager->undo(saved));
  // Undoing edit lands on base, which carries the mark, so saved becomes true.
  EXPECT_TRUE(saved);

  book("edit 2");
  manager->setSaved();
  EXPECT_TRUE(manager->items.front()->saved);
  // setSaved marks only the newest step and takes the mark off base, so at most one step carries
  // it.
  EXPECT_FALSE(manager->items.back()->saved);
  book("edit 3");
  // Undoing edit 3 lands on edit 2, which is marked; undoing again lands on base, which no longer
  // is.
  ASSERT_TRUE(manager->undo(saved));
  EXPECT_TRUE(saved);
  ASSERT_TRUE(manager->undo(saved));
  EXPECT_FALSE(saved);

  UndoManager empty(10, 1);
  empty.setSaved();  // nothing to mark, nothing to crash
}

TEST_F(UndoTest, ClearDeletesEveryFileAndKeepsTheRingNumber) {
  for (int i = 0; i < 7; ++i) book("s" + std::to_string(i));
  ASSERT_EQ(7u, manager->number);
  // clear empties the list and deletes all seven files but leaves number at 7, so the next step
  // takes 7.
  manager->clear();
  EXPECT_TRUE(manager->items.empty());
  EXPECT_EQ(0, fileCount());
  EXPECT_EQ(7u, book("next")->ringNumber);
}

TEST_F(UndoTest, EndingTheHistoryDeletesItsFilesButDeletingAStepDoesNot) {
  {
    UndoManager other(10, 42);
    // This step belongs to another manager with id 42 and is deleted without ever being added to
    // it.
    auto* lone = new FileStep("lone", other, dir, &restored);
    const std::string loneFile = lone->fileName;
    delete lone;
    EXPECT_TRUE(FileExists(loneFile));
    g_unlink(loneFile.c_str());
  }
  for (int i = 0; i < 3; ++i) book("s" + std::to_string(i));
  ASSERT_EQ(3, fileCount());
  // Destroying the manager deletes the files of its three steps; a new one with the same id is put
  // back so file() can still build the same names.
  manager.reset();
  manager = std::make_unique<UndoManager>(10, 18446744073709551615ull);
  EXPECT_EQ(0, fileCount());
}

TEST_F(UndoTest, PrevNumberWrapsBackwards) {
  // From 0, prevNumber wraps to 9, the last of ten ring numbers, and nextNumber wraps forward to 0
  // again.
  manager->prevNumber();
  EXPECT_EQ(9u, manager->number);
  manager->nextNumber();
  EXPECT_EQ(0u, manager->number);
}

}  // namespace

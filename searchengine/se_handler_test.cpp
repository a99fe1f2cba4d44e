/*
 * Exercises the default behaviour of CSEHandlerImpl through a small subclass that supplies only an
 * engine GUID and exposes the protected semaphore helpers. It checks the fixed answers of the base
 * operations, the lazily created user interface, the named counting lock (also under contention
 * from several threads), the per-engine resource lock, and the default results-file parser, which
 * the tests feed through a temporary file. A last test pins the virtual-table slot of selected
 * operations of the handler and user-interface interfaces.
 */
#include "searchengine/se_handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "html/html_parse.h"
#include "searchengine/se_results.h"
#include "searchengine/se_user_interface.h"
#include "testing/test_support.h"
#include "testing/vtable_slot.h"

namespace {

// Overrides GetEngineGuid with the text given at construction; the using declarations make the
// protected static LockSemaphore and UnlockSemaphore callable from the tests.
class TestHandler : public CSEHandlerImpl {
 public:
  explicit TestHandler(const char* guid) : m_guid(guid) {}
  const char* GetEngineGuid() override { return m_guid; }
  using CSEHandlerImpl::LockSemaphore;
  using CSEHandlerImpl::UnlockSemaphore;

 private:
  const char* m_guid;
};

// The base class answers E_NOTIMPL for the operations an engine must supply, and fixed values for
// the rest.
TEST(CSEHandlerImplTest, BaseAnswers) {
  TestHandler h("handlerbaseanswers");
  vxstring s1, s2;
  int n = 0;
  // Starts at 7 so that each check below shows the call wrote its answer rather than leaving the
  // value alone.
  ULONG u = 7;
  EXPECT_EQ(h.FormulateQuery({"a"}, 0, s1, s2), E_NOTIMPL);
  EXPECT_EQ(h.DownloadResultsFileToFile("u", "", "p", 0, ""), E_NOTIMPL);
  EXPECT_EQ(h.Initialize(), E_NOTIMPL);
  EXPECT_EQ(h.FreeResources(), E_NOTIMPL);
  EXPECT_EQ(h.ProcessDownloadedDocument("", "", "", "", "", ""), E_NOTIMPL);
  EXPECT_EQ(h.SetPostData(s1), E_NOTIMPL);
  EXPECT_EQ(h.GetProgressCounter(n), E_NOTIMPL);
  EXPECT_EQ(h.ResetProgressCounter(), E_NOTIMPL);
  EXPECT_EQ(h.IncrementProgressCounter(), E_NOTIMPL);
  EXPECT_EQ(h.PostPrereadDocument(*reinterpret_cast<ISEHandler::PostPrereadDocumentInfo*>(&n)), E_NOTIMPL);
  EXPECT_EQ(h.LoadProperties(nullptr), S_OK);

  // The requested maximum, 50, comes back unchanged.
  EXPECT_EQ(h.GetMaxResults(50, u), S_OK);
  EXPECT_EQ(u, 50u);
  EXPECT_EQ(h.GetParseFlags(u), S_OK);
  EXPECT_EQ(u, 0u);
  // Reset to 7 because GetParseFlags already left 0 here, which would hide whether IsSourceURL
  // wrote anything.
  u = 7;
  EXPECT_EQ(h.IsSourceURL("http://x", u), S_OK);
  EXPECT_EQ(u, 0u);

  // AdjustNumResults leaves both the count and the URL as they were.
  n = 5;
  s1 = "url";
  h.AdjustNumResults(n, s1);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(s1, "url");

  // A new handler has an empty name until SetName stores one.
  h.GetName(s1);
  EXPECT_EQ(s1, "");
  EXPECT_EQ(h.SetName("PubMed"), S_OK);
  h.GetName(s1);
  EXPECT_EQ(s1, "PubMed");
}

// Allocated with new because the handler is ended by Release, not by scope.
TEST(CSEHandlerImplTest, UserInterfaceIsCreatedOnceAndBoundToTheHandler) {
  auto* h = new TestHandler("handleruserinterface");
  ISEUserInterface* first = nullptr;
  ISEUserInterface* second = nullptr;
  ASSERT_EQ(h->GetUIInterface(&first), S_OK);
  ASSERT_NE(first, nullptr);
  // A second call returns the same object instead of creating another.
  h->GetUIInterface(&second);
  EXPECT_EQ(first, second);
  EXPECT_EQ(h->GetUIInterface(nullptr), E_INVALIDARG);
  ISEHandler* back = nullptr;
  // The user interface reports the handler that created it.
  EXPECT_EQ(first->GetHandler(&back), S_OK);
  EXPECT_EQ(back, h);
  h->Release();  // destroys the user interface too (ASan checks)
}

TEST(CSEHandlerImplTest, CountingLock) {
  // Every successful lock below sets this to 0; a refusal sets it to the retry value passed in.
  ULONG wait = 0;
  // Two slots: taken, taken, refused with the retry value; a slot given back
  // can be taken again.
  EXPECT_EQ(TestHandler::LockSemaphore("lock-two", 2, 250, wait), S_OK);
  EXPECT_EQ(TestHandler::LockSemaphore("lock-two", 2, 250, wait), S_OK);
  EXPECT_EQ(wait, 0u);
  EXPECT_EQ(TestHandler::LockSemaphore("lock-two", 2, 250, wait), S_FALSE);
  EXPECT_EQ(wait, 250u);
  // A later, larger count does not raise the number of slots.
  EXPECT_EQ(TestHandler::LockSemaphore("lock-two", 10, 5, wait), S_FALSE);
  // Gives one slot back, so the next lock with the original count succeeds.
  EXPECT_EQ(TestHandler::UnlockSemaphore("lock-two"), S_OK);
  EXPECT_EQ(TestHandler::LockSemaphore("lock-two", 2, 250, wait), S_OK);
  // Names are case significant.
  EXPECT_EQ(TestHandler::LockSemaphore("LOCK-TWO", 1, 0, wait), S_OK);

  // Zero slots: refused at once, and the name stays registered with 0.
  EXPECT_EQ(TestHandler::LockSemaphore("lock-zero", 0, 9, wait), S_FALSE);
  // Raises the registered count from 0 to 1, so the next lock succeeds even though it asks for 0
  // slots.
  TestHandler::UnlockSemaphore("lock-zero");
  EXPECT_EQ(TestHandler::LockSemaphore("lock-zero", 0, 9, wait), S_OK);

  // Unlocking a name never locked records nothing: its first lock still
  // fixes the count.
  EXPECT_EQ(TestHandler::UnlockSemaphore("lock-never"), S_OK);
  // This first lock registers the name with 0 slots, so it is refused.
  EXPECT_EQ(TestHandler::LockSemaphore("lock-never", 0, 1, wait), S_FALSE);

  // Unlocking more often than locking raises the count above its start.
  TestHandler::LockSemaphore("lock-extra", 1, 0, wait);
  TestHandler::UnlockSemaphore("lock-extra");
  TestHandler::UnlockSemaphore("lock-extra");
  EXPECT_EQ(TestHandler::LockSemaphore("lock-extra", 1, 0, wait), S_OK);
  EXPECT_EQ(TestHandler::LockSemaphore("lock-extra", 1, 0, wait), S_OK);
  EXPECT_EQ(TestHandler::LockSemaphore("lock-extra", 1, 0, wait), S_FALSE);

  // A null name is rejected for locking, while unlocking a null name reports success.
  EXPECT_EQ(TestHandler::LockSemaphore(nullptr, 1, 0, wait), E_INVALIDARG);
  EXPECT_EQ(TestHandler::UnlockSemaphore(nullptr), S_OK);
}

TEST(CSEHandlerImplTest, DefaultResourceLockIsNeverRefusedEvenAfterSurplusUnlocks) {
  TestHandler h("handlerdefaultlock");
  ULONG wait = 77;
  // The default lock succeeds without writing the wait value, which keeps its 77.
  EXPECT_EQ(h.LockSeResource("u", 1, wait, true), S_OK);
  EXPECT_EQ(wait, 77u);
  EXPECT_EQ(h.UnlockSeResource("u", 1, true), S_OK);
  // One unlock too many must not wrap the unbounded count round to 0.
  EXPECT_EQ(h.UnlockSeResource("u", 1, true), S_OK);
  EXPECT_EQ(h.LockSeResource("u", 1, wait, true), S_OK);
  // The lock is the engine's: another handler of the same engine shares it.
  TestHandler same("handlerdefaultlock");
  // A null resource with a count of 0 is still granted.
  EXPECT_EQ(same.LockSeResource(nullptr, 0, wait, false), S_OK);
}

// Eight threads each try 2000 times to take one of three slots; the shared counters record how
// many threads held a slot at once, the peak of that number, and how many takes succeeded.
TEST(CSEHandlerImplTest, CountingLockHandsOutNoSlotTwiceAcrossThreads) {
  constexpr ULONG kSlots = 3;
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::atomic<int> holders{0};
  std::atomic<int> maxHolders{0};
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      ULONG wait = 0;
      for (int i = 0; i < kRounds; ++i) {
        if (TestHandler::LockSemaphore("lock-threads", kSlots, 1, wait) != S_OK) continue;
        int now = ++holders;
        int seen = maxHolders.load();
        // Raises the recorded peak to `now`; on failure compare_exchange_weak reloads `seen`, so
        // the loop ends once the stored peak is at least `now`.
        while (now > seen && !maxHolders.compare_exchange_weak(seen, now)) {
        }
        ++taken;
        // Decremented before the slot is returned, so `holders` never counts a thread that no
        // longer holds a slot.
        --holders;
        TestHandler::UnlockSemaphore("lock-threads");
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_LE(maxHolders.load(), static_cast<int>(kSlots));
  // At least one take must have succeeded, or the peak check would prove nothing.
  EXPECT_GT(taken.load(), 0);
  // Every slot came back: exactly kSlots can be taken now.
  ULONG wait = 0;
  // All three slots are free after the threads finish, and a fourth request is refused.
  for (ULONG i = 0; i < kSlots; ++i) EXPECT_EQ(TestHandler::LockSemaphore("lock-threads", kSlots, 1, wait), S_OK);
  EXPECT_EQ(TestHandler::LockSemaphore("lock-threads", kSlots, 1, wait), S_FALSE);
}

// Parses `page` with the default parser and returns the records as
// (URL, title) pairs.
std::vector<std::pair<std::string, std::string>> ParsePage(const std::string& page) {
  // ParseResultsFile reads a path, so each page is written to a file in a temporary directory
  // first.
  vxtest::TempDir dir;
  std::string path = dir.File("results.html");
  vxtest::WriteFile(path, page);
  TestHandler h("handlerparser");
  CSEResultsImpl results;
  EXPECT_EQ(h.ParseResultsFile("http://ignored", path.c_str(), results), S_OK);
  std::vector<std::pair<std::string, std::string>> records;
  // Filled by GetURLCount before the loop reads each record by index.
  unsigned int count = 0;
  results.GetURLCount(count);
  for (unsigned int i = 0; i < count; ++i) {
    vxstring url, title;
    results.GetURL(i, url);
    results.GetTitle(i, title);
    records.emplace_back(url.c_str(), title.c_str());
  }
  return records;
}

// The expected records show links kept as written, not resolved: the root-relative "/local" gives
// no record, while "b.htm", "#s" and "mailto:" links are stored verbatim.
TEST(CSEHandlerImplTest, DefaultParserCollectsLinks) {
  CHtmlParse::InitGlobalHackTable();  // the shipped entity table
  using Records = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    const char* page;
    Records expected;
  } cases[] = {
      {"absolute, no href, root-relative, relative file",
       "<html><body><a href=\"http://x.org/a\">One</a> <a name=top>Two</a>"
       "<a href=\"/local\">Three</a><A HREF=b.htm>Four</A></body></html>",
       {{"http://x.org/a", "One"}, {"b.htm", "Four"}}},
      {"text split by inner tags", "<a href='p.htm'>heart <b>attack</b> risk</a>",
       {{"p.htm", "heart attack risk"}}},
      {"an empty, blank, bare or unclosed href gives no record",
       "<a href=\"\">E</a><a href>F</a><a href=\" \">G</a><a href=\"\" title=t>H</a><a href=ok>I</a>",
       {{"ok", "I"}}},
      {"an entity in an attribute keeps the link", "<a title=\"&bull; new\" href=\"x.htm\">New</a>",
       {{"x.htm", "New"}}},
      {"a numeric reference without its ';' keeps the next link",
       "<a href=x.htm>&#169</a> <a href=y.htm>Y</a>", {{"x.htm", "\xA9"}, {"y.htm", "Y"}}},
      {"nested a tags are ignored inside the text; duplicates stay",
       "<a href=x>a<a href=y>b</a><a href=x>c</a>", {{"x", "ab"}, {"x", "c"}}},
      {"fragments and schemes are added as written", "<a href=#s>s</a><a href=mailto:m@x>m</a>",
       {{"#s", "s"}, {"mailto:m@x", "m"}}},
      {"a link cut off by the end of the page keeps the text so far", "<a href=z.htm>partial text",
       {{"z.htm", "partial text"}}},
      {"the page ends right after the a tag", "<p><a href=z.htm>", {{"z.htm", ""}}},
      {"no links", "just text <p>and tags</p>", {}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    // Labels any failure with the case name, since all cases run in one loop.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParsePage(c.page), c.expected);
  }
  // Released only after every case has been parsed.
  CHtmlParse::ReleaseGlobalHackTable();
}

// Neither a missing file nor a null path is treated as an error, and both leave the results empty.
TEST(CSEHandlerImplTest, DefaultParserOnAPageThatCannotBeOpened) {
  TestHandler h("handlerparser");
  CSEResultsImpl results;
  vxtest::TempDir dir;
  EXPECT_EQ(h.ParseResultsFile("", dir.File("missing.html").c_str(), results), S_OK);
  EXPECT_EQ(h.ParseResultsFile("", nullptr, results), S_OK);
  // Preset to 1 so the check shows GetURLCount wrote 0.
  unsigned int count = 1;
  results.GetURLCount(count);
  EXPECT_EQ(count, 0u);
}

// Pins the slot index of each listed virtual operation, so reordering or inserting declarations
// fails here; indexes not listed belong to operations not checked.
TEST(CSEHandlerImplTest, VirtualOperationsKeepTheirSlots) {
  using H = ISEHandler;
  EXPECT_EQ(vxtest::VtableSlot(&H::Release), 0);
  EXPECT_EQ(vxtest::VtableSlot(&H::FormulateQuery), 1);
  EXPECT_EQ(vxtest::VtableSlot(&H::ParseResultsFile), 3);
  EXPECT_EQ(vxtest::VtableSlot(&H::GetMaxResults), 8);
  EXPECT_EQ(vxtest::VtableSlot(&H::GetUIInterface), 11);
  EXPECT_EQ(vxtest::VtableSlot(&H::GetEngineGuid), 12);
  EXPECT_EQ(vxtest::VtableSlot(&H::IsSourceURL), 15);
  EXPECT_EQ(vxtest::VtableSlot(&H::PostPrereadDocument), 20);
  EXPECT_EQ(vxtest::VtableSlot(&H::LockSeResource), 21);
  EXPECT_EQ(vxtest::VtableSlot(&H::UnlockSeResource), 22);

  using U = ISEUserInterface;
  EXPECT_EQ(vxtest::VtableSlot(&U::HasInstances), 0);
  EXPECT_EQ(vxtest::VtableSlot(&U::GetHandler), 1);
  EXPECT_EQ(vxtest::VtableSlot(&U::LoadResource), 2);
  EXPECT_EQ(vxtest::VtableSlot(&U::SaveResources), 3);
  EXPECT_EQ(vxtest::VtableSlot(&U::CreateInstance), 4);
  EXPECT_EQ(vxtest::VtableSlot(&U::ModifyResource), 5);
}

}  // namespace

/*
 * Tests CSEResultsImpl through its own methods and through ISEResults member pointers. The helper
 * AddNumbered fills every text of a record with its field name and a record number, so a getter
 * that reads the wrong field or the wrong record shows up as a wrong string. Tests cover index
 * checks that leave outputs untouched, ownership of extended-data copies, no duplicate removal or
 * size limit, what Initialize clears, header round trips, deep copies, and the fixed vtable slots.
 */
#include "searchengine/se_results.h"

#include <gtest/gtest.h>

#include <memory>

#include "testing/vtable_slot.h"

namespace {

// Adds a record whose every text names its field and the record number n.
void AddNumbered(ISEResults& results, int n, const SEExtendedData* extended = nullptr) {
  // Builds texts such as "url1" or "title1". Each call returns its own vxstring temporary, which
  // lives until the end of the full AddURL expression, so the c_str() pointers stay valid during
  // the call.
  auto t = [n](const char* field) {
    vxstring s;
    s.Format("%s%d", field, n);
    return s;
  };
  // The time is 1000 + n, so record 1 must report 1001.
  results.AddURL(t("url").c_str(), t("title").c_str(), t("summary").c_str(), t("alt").c_str(), 1000 + n,
                 t("modified").c_str(), t("path").c_str(), t("pub").c_str(), t("abstract").c_str(),
                 t("session").c_str(), t("opts").c_str(), extended);
}

TEST(CSEResultsImplTest, NewContainerIsEmptyAndIndexesAreChecked) {
  CSEResultsImpl results;
  // Starts at 99 so the test proves GetURLCount writes 0 rather than leaving the value alone.
  unsigned int count = 99;
  EXPECT_EQ(results.GetURLCount(count), S_OK);
  EXPECT_EQ(count, 0u);
  bool can = true;
  results.CanGetNextPage(can);
  EXPECT_FALSE(can);
  int n = -1;
  results.GetPhase(n);
  EXPECT_EQ(n, 0);
  results.GetMaxSize(n);
  EXPECT_EQ(n, 0);
  results.GetExpectedSize(n);
  EXPECT_EQ(n, 0);
  results.GetLoadDoc(n);
  EXPECT_EQ(n, 0);
  results.GetNeedForMultiThreading(n);
  EXPECT_EQ(n, 0);

  AddNumbered(results, 0);
  // Index 1 is past the end: E_INVALIDARG, output left as it was.
  vxstring out = "untouched";
  // Starts at 7; the check at the end proves the failed time getter did not touch it.
  LONG time = 7;
  using Getter = HRESULT (CSEResultsImpl::*)(unsigned int, vxstring&);
  const Getter getters[] = {
      &CSEResultsImpl::GetURL,          &CSEResultsImpl::GetAltURL,     &CSEResultsImpl::GetAbstractUrlByIndex,
      &CSEResultsImpl::GetPubUrlByIndex, &CSEResultsImpl::GetSummary,    &CSEResultsImpl::GetSessionUrl,
      &CSEResultsImpl::GetSessionOpts,  &CSEResultsImpl::GetLastModified, &CSEResultsImpl::GetLocalPath,
  };
  for (Getter g : getters) {
    EXPECT_EQ((results.*g)(1, out), E_INVALIDARG);
    // 0xFFFFFFFF is the largest unsigned index; it must be rejected like any other past-the-end
    // index.
    EXPECT_EQ((results.*g)(0xFFFFFFFFu, out), E_INVALIDARG);
  }
  EXPECT_EQ(results.GetTitle(1u, out), E_INVALIDARG);
  EXPECT_EQ(results.GetLastModifiedTime(1, time), E_INVALIDARG);
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(time, 7);

  // Starts non-null so the test can see the method reset it to null even on failure.
  SEExtendedData* data = reinterpret_cast<SEExtendedData*>(&results);  // anything but null
  EXPECT_EQ(results.GetExtendedDataByIndex(1, &data), E_INVALIDARG);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(results.GetExtendedDataByIndex(0, nullptr), E_INVALIDARG);
}

TEST(CSEResultsImplTest, RecordsKeepEveryFieldAndExtendedDataIsCopiedBothWays) {
  CSEResultsImpl results;
  SEExtendedData extended{{"doi", "10.1/x"}, {"pmid", "123"}};
  AddNumbered(results, 0, &extended);
  AddNumbered(results, 1);
  // Changing the caller's map after AddURL must not show up in the record, as the reads below
  // check.
  extended["doi"] = "changed";  // the container kept its own copy

  struct Case {
    HRESULT (CSEResultsImpl::*get)(unsigned int, vxstring&);
    const char* expected;
  } cases[] = {
      {&CSEResultsImpl::GetURL, "url1"},
      {&CSEResultsImpl::GetAltURL, "alt1"},
      {&CSEResultsImpl::GetAbstractUrlByIndex, "abstract1"},
      {&CSEResultsImpl::GetPubUrlByIndex, "pub1"},
      {&CSEResultsImpl::GetSummary, "summary1"},
      {&CSEResultsImpl::GetSessionUrl, "session1"},
      {&CSEResultsImpl::GetSessionOpts, "opts1"},
      {&CSEResultsImpl::GetLastModified, "modified1"},
      {&CSEResultsImpl::GetLocalPath, "path1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    vxstring out;
    EXPECT_EQ((results.*c.get)(1, out), S_OK);
    EXPECT_EQ(out, c.expected);
  }
  vxstring title;
  results.GetTitle(1u, title);
  EXPECT_EQ(title, "title1");
  LONG time = 0;
  results.GetLastModifiedTime(1, time);
  EXPECT_EQ(time, 1001);

  SEExtendedData* data = nullptr;
  ASSERT_EQ(results.GetExtendedDataByIndex(0, &data), S_OK);
  // The caller owns the returned map; unique_ptr deletes it at the end of the test.
  std::unique_ptr<SEExtendedData> owned(data);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ((*data)["doi"], "10.1/x");
  EXPECT_EQ(data->size(), 2u);
  (*data)["doi"] = "mine";  // the caller's copy
  SEExtendedData* again = nullptr;
  results.GetExtendedDataByIndex(0, &again);
  std::unique_ptr<SEExtendedData> owned2(again);
  // A second call gives a fresh copy from the record, unaffected by the edit to the first one.
  EXPECT_EQ((*again)["doi"], "10.1/x");

  // No extended data given: still a new, empty map.
  SEExtendedData* empty = nullptr;
  ASSERT_EQ(results.GetExtendedDataByIndex(1, &empty), S_OK);
  std::unique_ptr<SEExtendedData> owned3(empty);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->empty());
}

TEST(CSEResultsImplTest, DuplicatesMaxSizeAndReverse) {
  CSEResultsImpl results;
  EXPECT_EQ(results.Reverse(), S_OK);  // empty
  // A max size of 1 is set, but three records are still accepted below.
  results.SetMaxSize(1);
  results.AddURL("same", "", "", "", 0, "", "", "", "", "", "", nullptr);
  EXPECT_EQ(results.Reverse(), S_OK);  // one record
  // Null texts are stored as "", so this record differs from the first only in being a separate
  // entry.
  results.AddURL("same", nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr);
  AddNumbered(results, 2);
  unsigned int count = 0;
  results.GetURLCount(count);
  EXPECT_EQ(count, 3u) << "no duplicate removal, no size limit";

  // After reversing, the order is url2, same, same, so index 0 holds url2 and index 2 holds the
  // first "same".
  results.Reverse();
  vxstring url;
  results.GetURL(0, url);
  EXPECT_EQ(url, "url2");
  results.GetURL(2, url);
  EXPECT_EQ(url, "same");
}

TEST(CSEResultsImplTest, InitializeKeepsTheHeaderAndQueryFieldsAreSeparate) {
  CSEResultsImpl results;
  results.SetQuery("heart attack");
  // Sets the word list after the text query; both must survive Initialize unchanged.
  results.SetQuery(std::vector<vxstring>{"heart", "attack", "aspirin"});
  results.SetNextPageURL("http://next");
  results.SetTitle("Journal");
  results.SetPhase(3);
  AddNumbered(results, 0);

  bool can = false;
  results.CanGetNextPage(can);
  EXPECT_TRUE(can);
  results.Initialize();
  results.CanGetNextPage(can);
  EXPECT_FALSE(can);
  vxstring next = "x";
  results.GetNextPageURL(next);
  EXPECT_EQ(next, "");
  unsigned int count = 1;
  results.GetURLCount(count);
  EXPECT_EQ(count, 0u);

  vxstring query, title;
  std::vector<vxstring> words;
  results.GetQuery(query);
  results.GetQuery(words);
  results.GetTitle(title);
  EXPECT_EQ(query, "heart attack");
  EXPECT_EQ(words, (std::vector<vxstring>{"heart", "attack", "aspirin"}));
  EXPECT_EQ(title, "Journal");
  int phase = 0;
  results.GetPhase(phase);
  EXPECT_EQ(phase, 3);
}

TEST(CSEResultsImplTest, HeaderFieldsRoundTrip) {
  CSEResultsImpl results;
  struct Case {
    // Member pointers to the interface dispatch virtually, so these calls test the overrides as an
    // interface caller reaches them.
    HRESULT (ISEResults::*set)(const char*);
    HRESULT (ISEResults::*get)(vxstring&);
    const char* value;
  } cases[] = {
      {&ISEResults::SetPublisher, &ISEResults::GetPublisher, "publisher"},
      {&ISEResults::SetAuthors, &ISEResults::GetAuthors, "authors"},
      {&ISEResults::SetPubUrl, &ISEResults::GetPubUrl, "pub"},
      {&ISEResults::SetAbstractUrl, &ISEResults::GetAbstractUrl, "abstract"},
      {&ISEResults::SetHostUrl, &ISEResults::GetHostUrl, "host"},
      {&ISEResults::SetNextPageURL, &ISEResults::GetNextPageURL, "next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ((results.*c.set)(c.value), S_OK);
    vxstring out;
    EXPECT_EQ((results.*c.get)(out), S_OK);
    EXPECT_EQ(out, c.value);
    (results.*c.set)(nullptr);
    (results.*c.get)(out);
    EXPECT_EQ(out, "");
  }
  struct IntCase {
    HRESULT (ISEResults::*set)(int);
    HRESULT (ISEResults::*get)(int&);
  } ints[] = {
      {&ISEResults::SetPhase, &ISEResults::GetPhase},
      {&ISEResults::SetMaxSize, &ISEResults::GetMaxSize},
      {&ISEResults::SetExpectedSize, &ISEResults::GetExpectedSize},
      {&ISEResults::SetLoadDoc, &ISEResults::GetLoadDoc},
      {&ISEResults::SetNeedForMultiThreading, &ISEResults::GetNeedForMultiThreading},
  };
  int v = 10;
  // The five setters receive 10, 11, 12, 13 and 14 in table order. The second loop expects the
  // same numbers, so fields that shared storage would fail.
  for (const IntCase& c : ints) (results.*c.set)(v++);
  v = 10;
  for (const IntCase& c : ints) {
    int out = 0;
    (results.*c.get)(out);
    EXPECT_EQ(out, v++);
  }
}

TEST(CSEResultsImplTest, CopiesAreDeep) {
  // Heap-allocated so that Release can destroy it while both copies still exist.
  auto* original = new CSEResultsImpl();
  SEExtendedData extended{{"k", "v"}};
  AddNumbered(*original, 0, &extended);
  original->SetQuery("q");
  original->SetQuery(std::vector<vxstring>{"w"});
  original->SetHostUrl("host");
  original->SetExpectedSize(40);

  CSEResultsImpl copy(*original);
  CSEResultsImpl assigned;
  // `assigned` already holds a record. After the assignment the count must be 1, proving that
  // assignment replaces the records rather than appending.
  AddNumbered(assigned, 5);
  assigned = *original;
  // The checks below run after the original is freed, so any copy that still pointed into it would
  // read freed memory.
  original->Release();  // the copies must not refer to anything of it

  for (CSEResultsImpl* r : {&copy, &assigned}) {
    unsigned int count = 0;
    r->GetURLCount(count);
    EXPECT_EQ(count, 1u);
    vxstring s;
    r->GetURL(0, s);
    EXPECT_EQ(s, "url0");
    r->GetHostUrl(s);
    EXPECT_EQ(s, "host");
    r->GetQuery(s);
    EXPECT_EQ(s, "q");
    int size = 0;
    r->GetExpectedSize(size);
    EXPECT_EQ(size, 40);
    SEExtendedData* data = nullptr;
    r->GetExtendedDataByIndex(0, &data);
    std::unique_ptr<SEExtendedData> owned(data);
    EXPECT_EQ((*data)["k"], "v");
  }
}

TEST(CSEResultsImplTest, VirtualOperationsKeepTheirSlots) {
  using R = ISEResults;
  // The slots follow the declaration order in ISEResults: the page-title GetTitle takes 7 and the
  // record GetTitle takes 8, then SetQuery and GetQuery take 18 to 21. Inserting or reordering a
  // virtual shifts every later number.
  EXPECT_EQ(vxtest::VtableSlot(&R::Release), 0);
  EXPECT_EQ(vxtest::VtableSlot(&R::Initialize), 1);
  EXPECT_EQ(vxtest::VtableSlot(&R::GetURLCount), 2);
  EXPECT_EQ(vxtest::VtableSlot(static_cast<HRESULT (R::*)(vxstring&)>(&R::GetTitle)), 7);
  EXPECT_EQ(vxtest::VtableSlot(static_cast<HRESULT (R::*)(unsigned int, vxstring&)>(&R::GetTitle)), 8);
  EXPECT_EQ(vxtest::VtableSlot(&R::GetExtendedDataByIndex), 13);
  EXPECT_EQ(vxtest::VtableSlot(&R::AddURL), 16);
  EXPECT_EQ(vxtest::VtableSlot(static_cast<HRESULT (R::*)(const std::vector<vxstring>&)>(&R::SetQuery)), 18);
  EXPECT_EQ(vxtest::VtableSlot(static_cast<HRESULT (R::*)(const char*)>(&R::SetQuery)), 19);
  EXPECT_EQ(vxtest::VtableSlot(static_cast<HRESULT (R::*)(std::vector<vxstring>&)>(&R::GetQuery)), 20);
  EXPECT_EQ(vxtest::VtableSlot(static_cast<HRESULT (R::*)(vxstring&)>(&R::GetQuery)), 21);
  EXPECT_EQ(vxtest::VtableSlot(&R::SetHostUrl), 31);
  EXPECT_EQ(vxtest::VtableSlot(&R::GetNeedForMultiThreading), 42);
  EXPECT_EQ(vxtest::VtableSlot(&R::Reverse), 43);
  // The destructor takes slots 44 and 45 here; the two additions follow.
  EXPECT_EQ(vxtest::VtableSlot(&CSEResultsImpl::GetLastModified), 46);
  EXPECT_EQ(vxtest::VtableSlot(&CSEResultsImpl::GetLocalPath), 47);
}

}  // namespace

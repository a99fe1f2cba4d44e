/*
 * Tests the resource model: ordering and equality of SEResourceID, conversions and name rules of
 * SEResourceProperty, the name-keyed SEResourcePropertySet, and SEResource, SEResourceMaster and
 * SEResourceSet. Two helper subclasses stand in for real resources: one counts its destructions
 * through a caller's int, the other overrides Match. Ownership tests build trees of masters and
 * leaves, release them in different orders, and compare the counter with the number of leaves
 * freed. The last test pins the vtable slot of each virtual operation, because callers bind to
 * these slots by position.
 */
#include "searchengine/se_resource.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "searchengine/se_resource_release_internal.h"
#include "testing/vtable_slot.h"

namespace {

// A resource that counts its destructions and exposes the protected property
// operations.
class CountedResource : public SEResource {
 public:
  // The GUID text doubles as the display name. A null `destroyed` means no counting.
  CountedResource(const char* guid, int index, int* destroyed = nullptr)
      : SEResource(SEResourceID(guid, index), nullptr, guid), m_destroyed(destroyed) {}
  ~CountedResource() override {
    // Counts one destruction so that tests can prove a resource was freed exactly once.
    if (m_destroyed != nullptr) ++*m_destroyed;
  }
  using SEResource::GetProperties;
  using SEResource::SetProperties;

 private:
  // Not owned: it points at a local in the test body, which outlives every resource it counts.
  int* m_destroyed;
};

// Matches any resource of the same GUID text, whatever its index.
class GuidMatchResource : public SEResource {
 public:
  // The display name is left empty; only the ID matters to the tests that use this class.
  GuidMatchResource(const char* guid, int index) : SEResource(SEResourceID(guid, index), nullptr, "") {}
  bool Match(const SEResource* other) const override {
    // The GUID is wrapped in a vxstring so the comparison is by text, not by pointer. The index is
    // ignored, so ("G", 99) matches ("G", 0) and ("G", 1).
    return other != nullptr && GetID().GetGuid() == vxstring(other->GetID().GetGuid());
  }
};

// Cases run in pairs (a<b and b<a), so each case checks both directions of the ordering.
TEST(SEResourceIDTest, OrdersByGuidBytesThenIndex) {
  struct Case {
    const char* guidA;
    int indexA;
    const char* guidB;
    int indexB;
    bool less;  // a < b
  } cases[] = {
      {"A", 2, "A", 10, true},      // equal GUID: index decides, numerically
      {"A", 10, "A", 2, false},
      {"AB", 0, "A", 5, false},     // a proper prefix orders first
      {"A", 5, "AB", 0, true},
      {"abc", 0, "B", 0, false},    // byte order: lower case after upper case
      {"B", 0, "abc", 0, true},
      {"A", -1, "A", 0, true},
      {"A", 3, "A", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.guidA << "," << c.indexA << " vs " << c.guidB << "," << c.indexB);
    // Only operator< is tested here; the equality checks below use operator== separately.
    EXPECT_EQ(SEResourceID(c.guidA, c.indexA) < SEResourceID(c.guidB, c.indexB), c.less);
  }
  EXPECT_TRUE(SEResourceID("g", 1) == SEResourceID("g", 1));
  EXPECT_FALSE(SEResourceID("g", 1) == SEResourceID("G", 1));
  EXPECT_FALSE(SEResourceID("g", 1) == SEResourceID("g", 2));
  // A null GUID is stored as an empty string, so GetGuid never returns null.
  EXPECT_STREQ(SEResourceID(nullptr, 0).GetGuid(), "");
}

// Each row gives one property and what every conversion must return for it. A null `s` skips the
// text check for values whose printed form is not fixed. Worked examples: -2.7 truncates toward
// zero to -2, and as a dword it is 4294967296 - 2 = 4294967294. 5e9 as a dword is 5000000000 -
// 4294967296 = 705032704. "99999999999" keeps 99999999999 - 23*4294967296 = 1215752191.
TEST(SEResourcePropertyTest, ConversionTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    SEResourceProperty p;
    bool b;
    int i;
    ULONG dw;
    double d;  // NaN: compare as NaN
    const char* s;
  } cases[] = {
      {{"p", true}, true, 1, 1, 1.0, "true"},
      {{"p", false}, false, 0, 0, 0.0, "false"},
      {{"p", -5}, true, -5, 0xFFFFFFFBu, -5.0, "-5"},
      {{"p", 0}, false, 0, 0, 0.0, "0"},
      {{"p", ULONG{4294967295u}}, true, -1, 4294967295u, 4294967295.0, "4294967295"},
      {{"p", -2.7}, true, -2, 4294967294u, -2.7, "-2.700000"},
      {{"p", 1.5}, true, 1, 1, 1.5, "1.500000"},
      {{"p", 0.0}, false, 0, 0, 0.0, "0.000000"},
      // Out of range: the processor's answers, never undefined behaviour.
      {{"p", 5e9}, true, INT_MIN, 705032704u, 5e9, "5000000000.000000"},
      {{"p", 1e300}, true, INT_MIN, 0, 1e300, nullptr},
      {{"p", nan}, true, INT_MIN, 0, nan, nullptr},
      {{"p", "YeS"}, true, 0, 0, 0.0, "YeS"},
      {{"p", "TRUE"}, true, 0, 0, 0.0, "TRUE"},
      {{"p", "1"}, false, 1, 1, 1.0, "1"},
      {{"p", "12abc"}, false, 12, 12, 12.0, "12abc"},
      {{"p", "  -7"}, false, -7, 4294967289u, -7.0, "  -7"},
      {{"p", "abc"}, false, 0, 0, 0.0, "abc"},
      {{"p", ""}, false, 0, 0, 0.0, ""},
      {{"p", "2.5e1x"}, false, 2, 2, 25.0, "2.5e1x"},
      // Saturates at int; the 64-bit reading keeps its low 32 bits.
      {{"p", "99999999999"}, false, INT_MAX, 1215752191u, 99999999999.0, "99999999999"},
      {{"p", "-99999999999"}, false, INT_MIN, 3079215105u, -99999999999.0, "-99999999999"},
  };
  for (const Case& c : cases) {
    // The trace prints the type and text, so a failing row can be found among the many cases.
    SCOPED_TRACE(testing::Message() << "type " << c.p.GetType() << " text " << (c.s ? c.s : "?"));
    EXPECT_EQ(c.p.ToBool(), c.b);
    EXPECT_EQ(c.p.ToInt(), c.i);
    EXPECT_EQ(c.p.ToDword(), c.dw);
    // NaN never compares equal to itself, so EXPECT_DOUBLE_EQ cannot check that row.
    if (std::isnan(c.d)) {
      EXPECT_TRUE(std::isnan(c.p.ToDouble()));
    } else {
      EXPECT_DOUBLE_EQ(c.p.ToDouble(), c.d);
    }
    if (c.s != nullptr) {
      EXPECT_STREQ(c.p.ToString(), c.s);
    }
  }
}

TEST(SEResourcePropertyTest, TypesCopiesAndNameEquality) {
  // The constructor overload chosen by the value's C++ type sets the property type. ULONG{1} is
  // needed to pick the dword overload rather than the int one.
  EXPECT_EQ(SEResourceProperty("a", true).GetType(), SEPropBool);
  EXPECT_EQ(SEResourceProperty("a", 1).GetType(), SEPropInt);
  EXPECT_EQ(SEResourceProperty("a", ULONG{1}).GetType(), SEPropDword);
  EXPECT_EQ(SEResourceProperty("a", 1.0).GetType(), SEPropDouble);
  EXPECT_EQ(SEResourceProperty("a", "x").GetType(), SEPropString);

  SEResourceProperty d("Rate", 2.25);
  SEResourceProperty copy(d);
  EXPECT_EQ(copy.GetType(), SEPropDouble);
  EXPECT_DOUBLE_EQ(copy.ToDouble(), 2.25);
  SEResourceProperty assigned("x", "text");
  // Assignment replaces both the name and the value, and it changes the type from string to
  // double.
  assigned = d;
  EXPECT_STREQ(assigned.GetDisplayName(), "Rate");
  EXPECT_DOUBLE_EQ(assigned.ToDouble(), 2.25);
  assigned = SEResourceProperty("s", "v,w");
  EXPECT_STREQ(assigned.ToString(), "v,w");

  // Equality ignores case and value; order is case significant.
  EXPECT_TRUE(SEResourceProperty("Timeout", 1) == SEResourceProperty("TIMEOUT", "z"));
  EXPECT_TRUE(SEResourceProperty("Timeout", 1) == "timeout");
  EXPECT_FALSE(SEResourceProperty("Timeout", 1) == "Timeouts");
  // Upper-case "B" sorts before "a" because the ordering compares bytes, unlike operator==.
  EXPECT_TRUE(SEResourceProperty("B", 1) < SEResourceProperty("a", 1));

  // The cast picks the string constructor; a bare nullptr would be ambiguous between overloads.
  SEResourceProperty nulls(nullptr, static_cast<const char*>(nullptr));
  EXPECT_STREQ(nulls.GetDisplayName(), "");
  EXPECT_STREQ(nulls.ToString(), "");
}

TEST(SEResourcePropertySetTest, AddNeverReplacesAndNamesAreCaseSignificant) {
  SEResourcePropertySet set;
  EXPECT_TRUE(set.add(SEResourceProperty("Timeout", 30)));
  // A second add under the same name returns false and keeps the first value, as the next line
  // checks with 30.
  EXPECT_FALSE(set.add(SEResourceProperty("Timeout", 60)));
  EXPECT_EQ(set.begin()->ToInt(), 30);
  EXPECT_TRUE(set.add(SEResourceProperty("timeout", 60)));  // differs in case only
  EXPECT_EQ(set.size(), 2u);
  EXPECT_TRUE(set.is_in("Timeout"));
  EXPECT_FALSE(set.is_in("TIMEOUT"));
  // Lookup and removal use the exact name, even though the property's own operator== ignores case.
  EXPECT_FALSE(set.remove("TIMEOUT"));
  EXPECT_TRUE(set.remove("Timeout"));
  EXPECT_FALSE(set.remove("Timeout"));
  EXPECT_EQ(set.size(), 1u);

  // The copy must hold its own elements, so it still finds "timeout" after the changes to `set`.
  SEResourcePropertySet copy = set;
  EXPECT_TRUE(copy.is_in("timeout"));
}

TEST(SEResourceTest, NewResourceAndProperties) {
  int destroyed = 0;
  // Allocated with new because Release destroys the object.
  auto* r = new CountedResource("G", 0, &destroyed);
  EXPECT_FALSE(r->IsEnabled());
  EXPECT_EQ(r->GetOwner(), nullptr);
  EXPECT_FALSE(r->HasProperties());
  EXPECT_EQ(r->GetPropSet(), nullptr);
  EXPECT_FALSE(r->IsDeleteableInstance());
  EXPECT_STREQ(r->GetDisplayName(), "G");
  // GetItemName returns the same text as the display name, here as a string object rather than a
  // char pointer.
  EXPECT_EQ(r->GetItemName(), "G");

  r->Enable(true);
  EXPECT_TRUE(r->IsEnabled());
  r->Enable(false);
  EXPECT_FALSE(r->IsEnabled());

  auto* props = new SEResourcePropertySet();
  r->SetProperties(props);
  // GetPropSet returns null for a set with no elements, while GetProperties returns the pointer
  // itself.
  EXPECT_EQ(r->GetPropSet(), nullptr) << "an empty set reads as none";
  EXPECT_EQ(r->GetProperties(), props);
  props->add(SEResourceProperty("k", 1));
  EXPECT_EQ(r->GetPropSet(), props);
  r->SetProperties(props);  // the same set: kept, not freed
  r->SetProperties(new SEResourcePropertySet());  // frees the first (ASan checks)
  r->SetProperties(nullptr);
  r->SetProperties(new SEResourcePropertySet());  // freed by the destructor

  // A plain SEResource on the stack. The default Match compares whole IDs, so changing only the
  // index to 1 stops the match.
  SEResource other(SEResourceID("G", 0), nullptr, "other");
  EXPECT_TRUE(r->Match(&other));
  other.SetID(SEResourceID("G", 1));
  EXPECT_FALSE(r->Match(&other));
  EXPECT_FALSE(r->Match(nullptr));
  // Release destroys the resource and the property set it still holds, so the counter reaches 1.
  r->Release();
  EXPECT_EQ(destroyed, 1);
}

TEST(SEResourceMasterTest, ChildrenAndOwnership) {
  int destroyed = 0;
  auto* master = new SEResourceMaster(SEResourceID("M", 0), nullptr, "master");
  SEResource* c[3];
  // Three leaves share GUID "C" and differ by index, so their IDs are distinct.
  for (int i = 0; i < 3; ++i) c[i] = new CountedResource("C", i, &destroyed);

  EXPECT_TRUE(master->AddChild(c[0]));
  // Adding an already-listed child fails and leaves the count unchanged.
  EXPECT_FALSE(master->AddChild(c[0]));
  EXPECT_TRUE(master->AddChild(c[1]));
  EXPECT_TRUE(master->AddChild(c[2]));
  EXPECT_FALSE(master->AddChild(nullptr));
  EXPECT_FALSE(master->AddChild(master));
  EXPECT_EQ(master->GetCount(), 3u);
  EXPECT_EQ(c[1]->GetOwner(), master);
  // Indexes outside 0..count-1, negative included, give null rather than failing.
  EXPECT_EQ(master->GetChild(-1), nullptr);
  EXPECT_EQ(master->GetChild(3), nullptr);
  EXPECT_EQ(master->GetChild(2), c[2]);

  // A child released while listed leaves the list; later children move up.
  c[1]->Release();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(master->GetCount(), 2u);
  EXPECT_EQ(master->GetChild(1), c[2]);

  // RemoveChild hands the child back: not freed, no owner.
  EXPECT_EQ(master->RemoveChild(c[0]), c[0]);
  // A child that is no longer listed gives null, so a double removal is harmless.
  EXPECT_EQ(master->RemoveChild(c[0]), nullptr);
  EXPECT_EQ(c[0]->GetOwner(), nullptr);
  EXPECT_EQ(master->GetChild(0), c[2]);
  c[0]->Release();
  EXPECT_EQ(destroyed, 2);

  // Releasing the master releases the remaining child exactly once.
  master->Release();
  EXPECT_EQ(destroyed, 3);
}

// The masters are not counted; the 3 expected are the three leaves, one under top and two under
// mid.
TEST(SEResourceMasterTest, ReleasingMasterReleasesNestedMasters) {
  int destroyed = 0;
  auto* top = new SEResourceMaster(SEResourceID("T", 0), nullptr, "");
  auto* mid = new SEResourceMaster(SEResourceID("T", 1), nullptr, "");
  top->AddChild(mid);
  top->AddChild(new CountedResource("T", 2, &destroyed));
  mid->AddChild(new CountedResource("T", 3, &destroyed));
  mid->AddChild(new CountedResource("T", 4, &destroyed));
  top->Release();
  EXPECT_EQ(destroyed, 3);
}

TEST(SEResourceMasterTest, ChildMovedToAnotherMasterHasOneOwner) {
  int destroyed = 0;
  auto* a = new SEResourceMaster(SEResourceID("A", 0), nullptr, "");
  auto* b = new SEResourceMaster(SEResourceID("B", 0), nullptr, "");
  auto* child = new CountedResource("C", 0, &destroyed);
  ASSERT_TRUE(a->AddChild(child));
  // Adding to b moves the child: it leaves a's list, so releasing a frees nothing.
  ASSERT_TRUE(b->AddChild(child));
  EXPECT_EQ(child->GetOwner(), b);
  EXPECT_EQ(a->GetCount(), 0u) << "the former master no longer lists it";
  a->Release();
  EXPECT_EQ(destroyed, 0);
  b->Release();
  EXPECT_EQ(destroyed, 1);
}

// AddChild walks up the owner chain, so any cycle is refused, not only a direct one.
TEST(SEResourceMasterTest, AddChildRefusesEveryOwnerAbove) {
  int destroyed = 0;
  auto* a = new SEResourceMaster(SEResourceID("A", 0), nullptr, "");
  auto* b = new SEResourceMaster(SEResourceID("B", 0), nullptr, "");
  auto* c = new SEResourceMaster(SEResourceID("C", 0), nullptr, "");
  ASSERT_TRUE(a->AddChild(b));
  ASSERT_TRUE(b->AddChild(c));
  EXPECT_FALSE(b->AddChild(a)) << "a parent";
  EXPECT_FALSE(c->AddChild(a)) << "a grandparent";
  EXPECT_FALSE(c->AddChild(c)) << "itself";
  EXPECT_EQ(a->GetOwner(), nullptr);
  EXPECT_EQ(b->GetOwner(), a);
  // The leaf under c is freed through a → b → c when the top master is released.
  c->AddChild(new CountedResource("D", 0, &destroyed));
  a->Release();  // each master and the leaf freed once (ASan checks)
  EXPECT_EQ(destroyed, 1);
}

// The set lists the children next to their master. The helper releases only resources that no
// master owns, and a master's Release frees its children, so child1 and child2 die once through
// the master. The count of 3 is child1, child2 and "A"; the master itself is not counted.
TEST(SEResourceSetTest, ReleasingTheSetOfAllResourcesSkipsOwnedChildren) {
  int destroyed = 0;
  auto* master = new SEResourceMaster(SEResourceID("M", 0), nullptr, "");
  auto* child1 = new CountedResource("M", 1, &destroyed);
  auto* child2 = new CountedResource("M", 2, &destroyed);
  master->AddChild(child1);
  master->AddChild(child2);
  SEResourceSet all;
  all.add(child1);
  all.add(master);
  all.add(child2);
  all.add(new CountedResource("A", 0, &destroyed));
  vx::detail::ReleaseResourcesNoMasterOwns(all);
  EXPECT_TRUE(all.empty());
  EXPECT_EQ(destroyed, 3) << "each resource once";
}

// Membership goes by SEResourceID, so a second object with an equal ID is treated as the same
// element.
TEST(SEResourceSetTest, ElementsAreIdentifiedById) {
  SEResource first(SEResourceID("G", 0), nullptr, "first");
  SEResource twin(SEResourceID("G", 0), nullptr, "twin");
  SEResource other(SEResourceID("H", 0), nullptr, "other");
  SEResourceSet set;
  EXPECT_TRUE(set.add(&first));
  EXPECT_FALSE(set.add(&twin));
  EXPECT_EQ(*set.begin(), &first);
  EXPECT_TRUE(set.is_in(&twin));
  EXPECT_FALSE(set.is_in(&other));
  // Removal goes by ID too, so removing `twin` erases `first`.
  EXPECT_TRUE(set.remove(&twin));  // erases `first`
  EXPECT_TRUE(set.empty());
  EXPECT_FALSE(set.remove(&twin));

  // Null pointers are never elements.
  SEResource* null = nullptr;
  EXPECT_FALSE(set.add(null));
  EXPECT_FALSE(set.is_in(null));
  EXPECT_FALSE(set.remove(null));

  SEResourceSet a, b;
  a.add(&first);
  b.add(&twin);
  b.add(&other);
  // Adding a whole set returns true when at least one element was new.
  EXPECT_TRUE(a.add(b));   // `other` is new
  EXPECT_FALSE(a.add(b));  // nothing new
  EXPECT_EQ(a.size(), 2u);
  EXPECT_TRUE(a.remove(b));
  EXPECT_TRUE(a.empty());
  EXPECT_FALSE(a.remove(b));
  // Removing a set from itself empties it.
  b.remove(b);
  EXPECT_TRUE(b.empty());
}

// The set orders its elements by ID, so the three resources iterate as G0, G1, H0, whatever their
// order of insertion.
TEST(SEResourceSetTest, FindMatchUsesTheResourcesOwnMatchAndFindByIdWalksFromAPosition) {
  SEResource r0(SEResourceID("G", 0), nullptr, "");
  SEResource r1(SEResourceID("G", 1), nullptr, "");
  SEResource h0(SEResourceID("H", 0), nullptr, "");
  SEResourceSet set;
  set.add(&h0);
  set.add(&r1);
  set.add(&r0);

  // The search calls the probe's Match. GuidMatchResource matches on GUID alone, so index 99 finds
  // both G elements in ID order. A plain probe ("G", 99) compares whole IDs and finds none.
  GuidMatchResource anyG("G", 99);
  auto it = set.find_match(set.begin(), &anyG);
  ASSERT_NE(it, set.end());
  EXPECT_EQ(*it, &r0);
  it = set.find_match(std::next(it), &anyG);
  ASSERT_NE(it, set.end());
  EXPECT_EQ(*it, &r1);
  EXPECT_EQ(set.find_match(std::next(it), &anyG), set.end());
  SEResource plain(SEResourceID("G", 99), nullptr, "");
  EXPECT_EQ(set.find_match(set.begin(), &plain), set.end());
  EXPECT_EQ(set.find_match(set.begin(), nullptr), set.end());

  const SEResourceSet& cset = set;
  auto found = cset.find_by_id(cset.begin(), SEResourceID("H", 0));
  ASSERT_NE(found, cset.end());
  EXPECT_EQ(*found, &h0);
  EXPECT_EQ(cset.find_by_id(std::next(found), SEResourceID("H", 0)), cset.end());
  // GUIDs are case significant, so "h" does not find "H".
  EXPECT_EQ(cset.find_by_id(cset.begin(), SEResourceID("h", 0)), cset.end());
}

// The slots follow the order in which the virtuals are declared. Reordering them or adding one
// earlier breaks callers built against the old layout. SEResourceMaster overrides
// IsDeleteableInstance in the same slot 3.
TEST(SEResourceTest, VirtualOperationsKeepTheirSlots) {
  EXPECT_EQ(vxtest::VtableSlot(&SEResource::Release), 0);
  EXPECT_EQ(vxtest::VtableSlot(&SEResource::HasProperties), 1);
  EXPECT_EQ(vxtest::VtableSlot(&SEResource::GetPropSet), 2);
  EXPECT_EQ(vxtest::VtableSlot(&SEResource::IsDeleteableInstance), 3);
  EXPECT_EQ(vxtest::VtableSlot(&SEResource::Match), 4);
  EXPECT_EQ(vxtest::VtableSlot(&SEResourceMaster::IsDeleteableInstance), 3);
}

}  // namespace

// The slot of a virtual operation in its class's table, for tests that pin
// down the order of an interface's virtual operations (the order is part of
// the binary interface that separately built modules rely on).
//
// Itanium C++ ABI (GCC and Clang on Linux): a pointer to a virtual member
// function holds 1 + the byte offset of its slot. A virtual destructor takes
// two slots there (complete and deleting), so operations declared after it
// sit one slot further than on the original platform.
#ifndef VXBASE_TESTING_VTABLE_SLOT_H
#define VXBASE_TESTING_VTABLE_SLOT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vxtest {

// The slot number of `pmf`, or -1 when it is not a virtual operation.
template <class PMF>
long VtableSlot(PMF pmf) {
  static_assert(sizeof(PMF) == 2 * sizeof(std::uintptr_t), "Itanium member function pointer expected");
  std::uintptr_t words[2];
  std::memcpy(words, &pmf, sizeof words);
  if ((words[0] & 1u) == 0) return -1;
  return static_cast<long>((words[0] - 1) / sizeof(void*));
}

}  // namespace vxtest

#endif

// The string type's members. The template is instantiated here, once, for
// char; clients use the exported instantiation.
#include "foundation/vxstring.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

#include "foundation/vxstring_format_internal.h"
#include "platform/string_table.h"

// Every bounds check below ends in one of these two: _Xlen for a length past max_size() or a size
// sum that would pass it, _Xran for a position past the end of a string.
void _VXString_base::_Xlen() { throw std::length_error("string too long"); }
void _VXString_base::_Xran() { throw std::out_of_range("invalid string position"); }

// --- storage -----------------------------------------------------------------
//
// A heap block carries its own room in a small header in front of the
// characters. The capacity that the string reports follows the growth rule
// (n OR 15); the room behind it grows geometrically when a heap string
// outgrows its block, so that a string built a character at a time copies
// each character a bounded number of times. Growing within the room only
// raises the reported capacity.

namespace {

// Header in front of the characters of a heap block: the block's room in
// characters (not counting the NUL). Eight bytes keep the characters aligned
// as the allocator returned them.
constexpr std::size_t kBlockHeader = 8;

// Allocates room + 1 characters (the extra one for the terminating NUL) plus kBlockHeader
// characters in front, stores room at the start of the header and returns the address just past
// it. For room 31 and char, 40 bytes are allocated and the characters begin at byte 8.
template <class E, class A>
E* NewBlock(A& alloc, std::uint32_t room) {
  E* raw = alloc.allocate(kBlockHeader + static_cast<std::size_t>(room) + 1);
  // memcpy rather than a typed store, so the header needs no uint32_t alignment of its own.
  std::memcpy(raw, &room, sizeof room);
  return raw + kBlockHeader;
}

// Reads back the room that NewBlock stored; only meaningful for a pointer that NewBlock returned.
template <class E>
std::uint32_t BlockRoom(const E* chars) {
  std::uint32_t room;
  std::memcpy(&room, chars - kBlockHeader, sizeof room);
  return room;
}

// Deallocates with the same count NewBlock allocated, rebuilt from the header, as the allocator's
// deallocate requires.
template <class E, class A>
void FreeBlock(A& alloc, E* chars) {
  alloc.deallocate(chars - kBlockHeader, kBlockHeader + static_cast<std::size_t>(BlockRoom(chars)) + 1);
}

}  // namespace

// Puts the string back into the inline buffer with size keep. With built false it only initializes
// the members, as the constructors need before they own storage. With built true and a heap block,
// the first keep characters are copied into the inline buffer and the block is freed, so keep must
// be below _BUF_SIZE. An inline string keeps its characters where they are and is just cut to
// keep.
template <class E, class Tr, class A>
void bvx<E, Tr, A>::_Tidy(bool built, size_type keep) {
  if (built && _BUF_SIZE <= _Myres) {
    // The block address is read before the copy writes _Bx._Buf, so the free below does not depend
    // on what _Bx._Ptr reads afterwards.
    E* ptr = _Bx._Ptr;
    if (keep > 0) Tr::copy(_Bx._Buf, ptr, keep);
    FreeBlock(this->_Alval, ptr);
  }
  // _Myres below _BUF_SIZE is what marks a string as inline throughout this file; a heap string
  // always has _Myres of at least _BUF_SIZE, since _Copy only runs for an n above the inline
  // capacity.
  _Myres = _BUF_SIZE - 1;
  _Eos(keep);
}

// Makes room for at least n characters and keeps the first keep. The reported capacity becomes n |
// (_BUF_SIZE - 1): for n 20 and a 16-character buffer, 31. A heap string whose block already holds
// that much only has _Myres raised; otherwise a new block is taken, the old characters copied and
// the old block freed.
template <class E, class Tr, class A>
void bvx<E, Tr, A>::_Copy(size_type n, size_type keep) {
  size_type res = n | (_BUF_SIZE - 1);
  if (max_size() < res) res = n;
  // room is what the block gets, res what _Myres reports; they differ only after geometric growth.
  // With an old room of 111 and n 112, res is 127 and grown is 166, so the block gets 166 | 15 =
  // 175 while the capacity reads 127; later growth up to 175 takes the early return below.
  size_type room = res;
  // Only a heap string has a block whose room can exceed _Myres.
  if (_BUF_SIZE <= _Myres) {
    const size_type old_room = BlockRoom(_Bx._Ptr);
    if (res <= old_room) {  // the block already holds it
      _Myres = res;
      _Eos(keep);
      return;
    }
    // A heap string that outgrows its block: half as much again.
    const std::uint64_t grown = static_cast<std::uint64_t>(old_room) + old_room / 2;
    // Computed in 64 bits so that old_room + old_room / 2 cannot wrap.
    if (grown > room) room = static_cast<size_type>(std::min<std::uint64_t>(grown | (_BUF_SIZE - 1), max_size()));
  }
  E* ptr = nullptr;
  try {
    ptr = NewBlock<E>(this->_Alval, room);
  } catch (...) {
    res = n;
    try {
      ptr = NewBlock<E>(this->_Alval, n);
    } catch (...) {
      // When even that fails, the old block is freed and the string left empty before the
      // exception goes on.
      _Tidy(true);
      throw;
    }
  }
  // Copied from the old storage before _Tidy frees it; _Tidy then resets the members, and the new
  // block and capacity are set over them.
  if (keep > 0) Tr::copy(ptr, _Myptr(), keep);
  _Tidy(true);
  _Bx._Ptr = ptr;
  _Myres = res;
  _Eos(keep);
}

// The growth step of the modifiers. A capacity below n grows through _Copy, keeping all _Mysize
// characters and the size; callers then write their characters and call _Eos. With trim, an n
// below _BUF_SIZE sends the string back to the inline buffer keeping min(n, _Mysize) characters;
// an n of 0 without trim just empties it. Returns whether there is anything to write, so assign
// skips its copy for an empty result.
template <class E, class Tr, class A>
bool bvx<E, Tr, A>::_Grow(size_type n, bool trim) {
  if (max_size() < n) this->_Xlen();
  if (_Myres < n)
    _Copy(n, _Mysize);
  else if (trim && n < _BUF_SIZE)
    _Tidy(true, n < _Mysize ? n : _Mysize);
  else if (n == 0)
    _Eos(0);
  return n > 0;
}

// --- construction ------------------------------------------------------------

template <class E, class Tr, class A>
bvx<E, Tr, A>::bvx() {
  // Every constructor starts from the empty inline state that _Tidy sets, so the assign or swap
  // that follows finds valid members.
  _Tidy();
}

template <class E, class Tr, class A>
bvx<E, Tr, A>::bvx(const A& a) : _VXString_val<E, A>(a) {
  _Tidy();
}

template <class E, class Tr, class A>
bvx<E, Tr, A>::bvx(const _Myt& right) : _VXString_val<E, A>(right._Alval) {
  _Tidy();
  // The allocator is copied from right; a short source ends up inline, since assign trims.
  assign(right, 0, npos);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>::bvx(_Myt&& right) noexcept : _VXString_val<E, A>(right._Alval) {
  _Tidy();
  swap(right);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>::bvx(const _Myt& right, size_type pos, size_type n, const A& a) : _VXString_val<E, A>(a) {
  _Tidy();
  assign(right, pos, n);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>::bvx(const E* s, size_type n, const A& a) : _VXString_val<E, A>(a) {
  _Tidy();
  assign(s, n);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>::bvx(const E* s, const A& a) : _VXString_val<E, A>(a) {
  _Tidy();
  assign(s);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>::bvx(size_type n, E c, const A& a) : _VXString_val<E, A>(a) {
  _Tidy();
  assign(n, c);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>::bvx(const_iterator first, const_iterator last, const A& a) : _VXString_val<E, A>(a) {
  _Tidy();
  assign(first, last);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>::bvx(const E* first, const E* last, const A& a) : _VXString_val<E, A>(a) {
  _Tidy();
  assign(first, last);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>::~bvx() {
  // Frees a heap block; an inline string has nothing to free.
  _Tidy(true);
}

// --- assignment ----------------------------------------------------------------

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::operator=(const _Myt& right) {
  return assign(right);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::operator=(_Myt&& right) noexcept {
  // Own storage is freed first so that the swap leaves right empty instead of holding this
  // string's old block; the self check keeps a self-move from emptying the string.
  if (this != &right) {
    _Tidy(true);
    swap(right);
  }
  return *this;
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::operator=(const E* s) {
  return assign(s);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::operator=(E c) {
  return assign(1, c);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::assign(const _Myt& right) {
  return assign(right, 0, npos);
}

// pos may equal the size; n is clamped to what follows pos, so npos takes the rest.
template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::assign(const _Myt& right, size_type pos, size_type n) {
  if (right.size() < pos) this->_Xran();
  size_type num = right.size() - pos;
  if (n < num) num = n;
  // Self case: erasing the tail first and then the front moves only the kept run. "abcdef" with
  // pos 2 and n 3 becomes "abcde", then "cde".
  if (this == &right) {
    erase(static_cast<size_type>(pos + num));
    erase(0, pos);
    _Grow(_Mysize, true);  // a short result returns to the inline buffer
  } else if (_Grow(num, true)) {
    Tr::copy(_Myptr(), right._Myptr() + pos, num);
    _Eos(num);
  }
  return *this;
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::assign(const E* s, size_type n) {
  // A source that _Inside finds within this string takes the self path above, which clamps n to
  // what follows s.
  if (_Inside(s)) return assign(*this, static_cast<size_type>(s - _Myptr()), n);
  if (_Grow(n, true)) {
    Tr::copy(_Myptr(), s, n);
    _Eos(n);
  }
  return *this;
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::assign(const E* s) {
  // The length is a size_t and is checked against max_size() before the narrowing cast to
  // size_type.
  std::size_t len = Tr::length(s);
  if (len > max_size()) this->_Xlen();
  return assign(s, static_cast<size_type>(len));
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::assign(size_type n, E c) {
  // npos is rejected here; other sizes past max_size() are rejected by _Grow.
  if (n == npos) this->_Xlen();
  if (_Grow(n, true)) {
    Tr::assign(_Myptr(), n, c);
    _Eos(n);
  }
  return *this;
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::assign(const_iterator first, const_iterator last) {
  return assign(first.base(), last.base());
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::assign(const E* first, const E* last) {
  // A reversed range (a negative distance) and one too long for the string are both reported
  // through _Xlen.
  std::ptrdiff_t n = last - first;
  if (n < 0 || static_cast<std::uint64_t>(n) > max_size()) this->_Xlen();
  return assign(first, static_cast<size_type>(n));
}

// --- append ----------------------------------------------------------------------

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::operator+=(const _Myt& right) {
  return append(right);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::operator+=(const E* s) {
  return append(s);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::operator+=(E c) {
  push_back(c);
  return *this;
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::append(const _Myt& right) {
  return append(right, 0, npos);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::append(const _Myt& right, size_type pos, size_type n) {
  if (right.size() < pos) this->_Xran();
  size_type num = right.size() - pos;
  if (num < n) n = num;
  // Written as a subtraction so that _Mysize + n cannot wrap before the comparison.
  if (max_size() - _Mysize < n) this->_Xlen();
  if (n > 0) {
    size_type newsize = _Mysize + n;
    // right may be this string: its characters are read after the grow,
    // from their (possibly moved) place.
    _Grow(newsize);
    Tr::copy(_Myptr() + _Mysize, right._Myptr() + pos, n);
    _Eos(newsize);
  }
  return *this;
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::append(const E* s, size_type n) {
  // A source inside the string goes through the overload above, which reads it after the grow, at
  // its possibly new address; n is clamped to what follows s.
  if (_Inside(s)) return append(*this, static_cast<size_type>(s - _Myptr()), n);
  if (max_size() - _Mysize < n) this->_Xlen();
  if (n > 0) {
    size_type newsize = _Mysize + n;
    _Grow(newsize);
    Tr::copy(_Myptr() + _Mysize, s, n);
    _Eos(newsize);
  }
  return *this;
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::append(const E* s) {
  std::size_t len = Tr::length(s);
  if (len > max_size()) this->_Xlen();
  return append(s, static_cast<size_type>(len));
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::append(size_type n, E c) {
  if (max_size() - _Mysize < n) this->_Xlen();
  if (n > 0) {
    size_type newsize = _Mysize + n;
    _Grow(newsize);
    Tr::assign(_Myptr() + _Mysize, n, c);
    _Eos(newsize);
  }
  return *this;
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::append(const_iterator first, const_iterator last) {
  return append(first.base(), last.base());
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::append(const E* first, const E* last) {
  // replace at the end checks the range length and copies a source inside this string aside before
  // splicing.
  return replace(end(), end(), first, last);
}

template <class E, class Tr, class A>
void bvx<E, Tr, A>::push_back(E c) {
  // The character goes at _Mysize and the NUL at _Mysize + 1, within the _Myres + 1 characters the
  // storage holds. When full, append grows: inside the block's spare room only _Myres rises (size
  // 127 of capacity 127 in a block of 175 becomes capacity 143 with nothing copied), otherwise
  // _Copy takes a larger block.
  if (_Mysize < _Myres) {  // room in the reported capacity: no growth
    E* p = _Myptr();
    p[_Mysize] = c;
    p[++_Mysize] = E();
    return;
  }
  append(1, c);
}

template <class E, class Tr, class A>
void bvx<E, Tr, A>::pop_back() {
  // On an empty string this does nothing and throws nothing.
  if (_Mysize > 0) _Eos(_Mysize - 1);
}

// --- insert, erase, replace ------------------------------------------------------

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::insert(size_type pos, const _Myt& right) {
  return insert(pos, right, 0, npos);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::insert(size_type pos, const _Myt& right, size_type pos2, size_type n) {
  // Both positions are checked and n clamped to what right holds after pos2; replace then copies
  // the run aside when right is this string.
  if (_Mysize < pos || right.size() < pos2) this->_Xran();
  size_type num = right.size() - pos2;
  if (num < n) n = num;
  return replace(pos, 0, right._Myptr() + pos2, n);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::insert(size_type pos, const E* s, size_type n) {
  return replace(pos, 0, s, n);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::insert(size_type pos, const E* s) {
  std::size_t len = Tr::length(s);
  if (len > max_size()) this->_Xlen();
  return replace(pos, 0, s, static_cast<size_type>(len));
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::insert(size_type pos, size_type n, E c) {
  return replace(pos, 0, n, c);
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::iterator bvx<E, Tr, A>::insert(iterator where, E c) {
  // The offset is taken before the insert and turned back into an iterator after it, since the
  // insert may move the characters to a new block.
  size_type off = static_cast<size_type>(where - begin());
  insert(off, 1, c);
  return begin() + off;
}

template <class E, class Tr, class A>
void bvx<E, Tr, A>::insert(iterator where, size_type n, E c) {
  insert(static_cast<size_type>(where - begin()), n, c);
}

template <class E, class Tr, class A>
void bvx<E, Tr, A>::insert(iterator where, const_iterator first, const_iterator last) {
  replace(where, where, first.base(), last.base());
}

template <class E, class Tr, class A>
void bvx<E, Tr, A>::insert(iterator where, const E* first, const E* last) {
  replace(where, where, first, last);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::erase(size_type pos, size_type n) {
  // pos equal to the size is allowed and erases nothing; n is clamped to the tail, so npos erases
  // to the end. The remaining tail is shifted with Tr::move because source and destination
  // overlap. The storage is never shrunk.
  if (_Mysize < pos) this->_Xran();
  if (_Mysize - pos < n) n = _Mysize - pos;
  if (n > 0) {
    Tr::move(_Myptr() + pos, _Myptr() + pos + n, _Mysize - pos - n);
    _Eos(_Mysize - n);
  }
  return *this;
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::iterator bvx<E, Tr, A>::erase(iterator where) {
  size_type off = static_cast<size_type>(where - begin());
  erase(off, 1);
  return begin() + off;
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::iterator bvx<E, Tr, A>::erase(iterator first, iterator last) {
  size_type off = static_cast<size_type>(first - begin());
  erase(off, static_cast<size_type>(last - first));
  return begin() + off;
}

template <class E, class Tr, class A>
void bvx<E, Tr, A>::clear() {
  // Keeps the storage and its capacity.
  _Eos(0);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::replace(size_type pos, size_type n1, const _Myt& right) {
  return replace(pos, n1, right, 0, npos);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::replace(size_type pos, size_type n1, const _Myt& right, size_type pos2,
                                      size_type n2) {
  if (_Mysize < pos || right.size() < pos2) this->_Xran();
  size_type num = right.size() - pos2;
  if (num < n2) n2 = num;
  return replace(pos, n1, right._Myptr() + pos2, n2);
}

// The one place that splices characters in: every insert and replace of a
// character run ends here. A source inside this string is copied aside first,
// since growing or moving the tail would overwrite or free it.
template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::replace(size_type pos, size_type n1, const E* s, size_type n2) {
  // Same clamping as erase: an n1 past the end stops at the end.
  if (_Mysize < pos) this->_Xran();
  if (_Mysize - pos < n1) n1 = _Mysize - pos;
  // Checks the size after removing n1 and adding n2 without letting the sum wrap.
  if (max_size() - (_Mysize - n1) < n2) this->_Xlen();
  if (n2 > 0 && _Inside(s)) {
    // The copy is outside this string, so the recursive call runs once and takes the path below.
    std::basic_string<E> copy(s, n2);
    return replace(pos, n1, copy.data(), n2);
  }
  // tail is the run after the replaced characters, which moves to start at pos + n2. For "abcdef"
  // with replace(1, 2, "XYZ", 3): tail 3, newsize 7; "def" moves from 3 to 4 ("abcddef"), then
  // "XYZ" at 1 gives "aXYZdef".
  size_type tail = _Mysize - pos - n1;
  size_type newsize = _Mysize - n1 + n2;
  // Only a longer result grows, and the grow keeps the old characters so the tail is still there
  // to move; a shorter result is done in place in the same storage.
  if (n2 > n1) _Grow(newsize);
  E* p = _Myptr();
  // The tail moves before s is copied so that s does not overwrite it; Tr::move copes with overlap
  // in either direction.
  if (n1 != n2) Tr::move(p + pos + n2, p + pos + n1, tail);
  Tr::copy(p + pos, s, n2);
  _Eos(newsize);
  return *this;
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::replace(size_type pos, size_type n1, const E* s) {
  std::size_t len = Tr::length(s);
  if (len > max_size()) this->_Xlen();
  return replace(pos, n1, s, static_cast<size_type>(len));
}

// The same splice filled with count copies of c; a character value cannot lie in the storage, so
// nothing is copied aside.
template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::replace(size_type pos, size_type n1, size_type count, E c) {
  if (_Mysize < pos) this->_Xran();
  if (_Mysize - pos < n1) n1 = _Mysize - pos;
  if (max_size() - (_Mysize - n1) < count) this->_Xlen();
  size_type tail = _Mysize - pos - n1;
  size_type newsize = _Mysize - n1 + count;
  if (count > n1) _Grow(newsize);
  E* p = _Myptr();
  if (n1 != count) Tr::move(p + pos + count, p + pos + n1, tail);
  Tr::assign(p + pos, count, c);
  _Eos(newsize);
  return *this;
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::replace(iterator first, iterator last, const _Myt& right) {
  return replace(static_cast<size_type>(first - begin()), static_cast<size_type>(last - first), right);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::replace(iterator first, iterator last, const E* s, size_type n) {
  return replace(static_cast<size_type>(first - begin()), static_cast<size_type>(last - first), s, n);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::replace(iterator first, iterator last, const E* s) {
  return replace(static_cast<size_type>(first - begin()), static_cast<size_type>(last - first), s);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::replace(iterator first, iterator last, size_type count, E c) {
  return replace(static_cast<size_type>(first - begin()), static_cast<size_type>(last - first), count, c);
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::replace(iterator first, iterator last, const_iterator first2,
                                      const_iterator last2) {
  return replace(first, last, first2.base(), last2.base());
}

template <class E, class Tr, class A>
bvx<E, Tr, A>& bvx<E, Tr, A>::replace(iterator first, iterator last, const E* first2, const E* last2) {
  std::ptrdiff_t n = last2 - first2;
  if (n < 0 || static_cast<std::uint64_t>(n) > max_size()) this->_Xlen();
  return replace(static_cast<size_type>(first - begin()), static_cast<size_type>(last - first), first2,
                 static_cast<size_type>(n));
}

// --- access and size ---------------------------------------------------------------

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::reference bvx<E, Tr, A>::at(size_type pos) {
  // pos equal to the size throws too: the terminating NUL is not reachable through at.
  if (_Mysize <= pos) this->_Xran();
  return _Myptr()[pos];
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::const_reference bvx<E, Tr, A>::at(size_type pos) const {
  if (_Mysize <= pos) this->_Xran();
  return _Myptr()[pos];
}

template <class E, class Tr, class A>
void bvx<E, Tr, A>::resize(size_type n, E c) {
  // Shrinking only moves the end and keeps the storage; growing appends n - size copies of c.
  if (n <= _Mysize)
    erase(n);
  else
    append(n - _Mysize, c);
}

template <class E, class Tr, class A>
void bvx<E, Tr, A>::reserve(size_type n) {
  if (max_size() < n) this->_Xlen();
  // Never shrinks: a request at or below the capacity does nothing. The content is kept across a
  // move to a new block.
  if (_Myres < n) _Copy(n, _Mysize);
}

template <class E, class Tr, class A>
void bvx<E, Tr, A>::swap(_Myt& right) noexcept {
  // The three members are exchanged whole: exchanging _Bx carries inline characters by value and a
  // heap block by address, so no heap characters are copied. The allocators are not exchanged;
  // with std::allocator, the one this file instantiates, any instance frees any block.
  if (this == &right) return;
  std::swap(_Bx, right._Bx);
  std::swap(_Mysize, right._Mysize);
  std::swap(_Myres, right._Myres);
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::copy(E* dst, size_type n, size_type pos) const {
  // Copies at most size - pos characters and adds no NUL; returns how many were copied.
  if (_Mysize < pos) this->_Xran();
  if (_Mysize - pos < n) n = _Mysize - pos;
  Tr::copy(dst, _Myptr() + pos, n);
  return n;
}

template <class E, class Tr, class A>
bvx<E, Tr, A> bvx<E, Tr, A>::substr(size_type pos, size_type n) const {
  // Range checks and clamping come from the constructor, which calls assign(right, pos, n).
  return _Myt(*this, pos, n);
}

// --- search ------------------------------------------------------------------------

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::find(const _Myt& right, size_type pos) const {
  return find(right._Myptr(), pos, right.size());
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::find(const E* s, size_type pos, size_type n) const {
  // An empty pattern matches at pos whenever pos is at most the size, even at the very end.
  if (n == 0 && pos <= _Mysize) return pos;
  if (pos >= _Mysize || n > _Mysize - pos) return npos;
  const E* p = _Myptr();
  // For "abcabd" and "abd" from 0: last is 3; Tr::find locates 'a' at 0 and the compare fails; the
  // next search from 1 finds 'a' at 3, where the compare matches and 3 is returned.
  size_type last = _Mysize - n;  // last start that fits
  for (size_type i = pos; i <= last;) {
    // The search covers only the remaining start positions, so a compare never runs past the end.
    const E* hit = Tr::find(p + i, last - i + 1, s[0]);
    if (hit == nullptr) break;
    i = static_cast<size_type>(hit - p);
    if (Tr::compare(hit, s, n) == 0) return i;
    ++i;
  }
  return npos;
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::find(const E* s, size_type pos) const {
  return find(s, pos, static_cast<size_type>(Tr::length(s)));
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::find(E c, size_type pos) const {
  // The address of the copy of c serves as a one-character pattern.
  return find(&c, pos, 1);
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::rfind(const _Myt& right, size_type pos) const {
  return rfind(right._Myptr(), pos, right.size());
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::rfind(const E* s, size_type pos, size_type n) const {
  // Starts at the last position where the pattern fits, or at pos if lower, and walks down to 0;
  // an empty pattern returns min(pos, size) at once.
  if (n > _Mysize) return npos;
  size_type i = _Mysize - n;
  if (pos < i) i = pos;
  const E* p = _Myptr();
  for (;; --i) {
    if (Tr::compare(p + i, s, n) == 0) return i;
    if (i == 0) break;
  }
  return npos;
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::rfind(const E* s, size_type pos) const {
  return rfind(s, pos, static_cast<size_type>(Tr::length(s)));
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::rfind(E c, size_type pos) const {
  return rfind(&c, pos, 1);
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::find_first_of(const _Myt& right, size_type pos) const {
  return find_first_of(right._Myptr(), pos, right.size());
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::find_first_of(const E* s, size_type pos, size_type n) const {
  // An empty set matches nothing.
  if (n == 0) return npos;
  for (size_type i = pos; i < _Mysize; ++i)
    if (Tr::find(s, n, _Myptr()[i]) != nullptr) return i;
  return npos;
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::find_first_of(const E* s, size_type pos) const {
  return find_first_of(s, pos, static_cast<size_type>(Tr::length(s)));
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::find_first_of(E c, size_type pos) const {
  // A one-character set is the same search as find of that character.
  return find(c, pos);
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::find_last_of(const _Myt& right, size_type pos) const {
  return find_last_of(right._Myptr(), pos, right.size());
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::find_last_of(const E* s, size_type pos, size_type n) const {
  // Walks down from min(pos, size - 1) to 0.
  if (n == 0 || _Mysize == 0) return npos;
  size_type i = _Mysize - 1;
  if (pos < i) i = pos;
  for (;; --i) {
    if (Tr::find(s, n, _Myptr()[i]) != nullptr) return i;
    if (i == 0) break;
  }
  return npos;
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::find_last_of(const E* s, size_type pos) const {
  return find_last_of(s, pos, static_cast<size_type>(Tr::length(s)));
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::find_last_of(E c, size_type pos) const {
  // A one-character set is the same search as rfind of that character.
  return rfind(c, pos);
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::find_first_not_of(const _Myt& right, size_type pos) const {
  return find_first_not_of(right._Myptr(), pos, right.size());
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::find_first_not_of(const E* s, size_type pos,
                                                                    size_type n) const {
  // With an empty set every character qualifies, so the first at or after pos is returned.
  for (size_type i = pos; i < _Mysize; ++i)
    if (Tr::find(s, n, _Myptr()[i]) == nullptr) return i;
  return npos;
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::find_first_not_of(const E* s, size_type pos) const {
  return find_first_not_of(s, pos, static_cast<size_type>(Tr::length(s)));
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::find_first_not_of(E c, size_type pos) const {
  return find_first_not_of(&c, pos, 1);
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::find_last_not_of(const _Myt& right, size_type pos) const {
  return find_last_not_of(right._Myptr(), pos, right.size());
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::find_last_not_of(const E* s, size_type pos,
                                                                   size_type n) const {
  // Walks down from min(pos, size - 1); an empty string has no candidate.
  if (_Mysize == 0) return npos;
  size_type i = _Mysize - 1;
  if (pos < i) i = pos;
  for (;; --i) {
    if (Tr::find(s, n, _Myptr()[i]) == nullptr) return i;
    if (i == 0) break;
  }
  return npos;
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::find_last_not_of(const E* s, size_type pos) const {
  return find_last_not_of(s, pos, static_cast<size_type>(Tr::length(s)));
}

template <class E, class Tr, class A>
typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::find_last_not_of(E c, size_type pos) const {
  return find_last_not_of(&c, pos, 1);
}

// --- comparison -------------------------------------------------------------------

namespace {
// Compares the common prefix, then the lengths: "ab" against "abc" gives -1. The result is
// normalized to -1, 0 or 1 whatever Tr::compare returns.
template <class Tr, class E>
int CompareRuns(const E* a, std::size_t na, const E* b, std::size_t nb) {
  int r = Tr::compare(a, b, na < nb ? na : nb);
  if (r != 0) return r < 0 ? -1 : 1;
  return na < nb ? -1 : (na == nb ? 0 : 1);
}
}  // namespace

template <class E, class Tr, class A>
int bvx<E, Tr, A>::compare(const _Myt& right) const {
  return CompareRuns<Tr>(_Myptr(), _Mysize, right._Myptr(), right.size());
}

template <class E, class Tr, class A>
int bvx<E, Tr, A>::compare(size_type pos, size_type n, const _Myt& right) const {
  return compare(pos, n, right, 0, npos);
}

template <class E, class Tr, class A>
int bvx<E, Tr, A>::compare(size_type pos, size_type n, const _Myt& right, size_type pos2,
                           size_type count2) const {
  // pos2 past right's end throws; count2 is clamped to what follows pos2, and pos is checked on
  // this string by the overload called.
  if (right.size() < pos2) this->_Xran();
  if (right.size() - pos2 < count2) count2 = right.size() - pos2;
  return compare(pos, n, right._Myptr() + pos2, count2);
}

template <class E, class Tr, class A>
int bvx<E, Tr, A>::compare(const E* s) const {
  return CompareRuns<Tr>(_Myptr(), _Mysize, s, Tr::length(s));
}

template <class E, class Tr, class A>
int bvx<E, Tr, A>::compare(size_type pos, size_type n, const E* s) const {
  return compare(pos, n, s, static_cast<size_type>(Tr::length(s)));
}

template <class E, class Tr, class A>
int bvx<E, Tr, A>::compare(size_type pos, size_type n, const E* s, size_type count2) const {
  if (_Mysize < pos) this->_Xran();
  if (_Mysize - pos < n) n = _Mysize - pos;
  return CompareRuns<Tr>(_Myptr() + pos, n, s, count2);
}

// --- the library's own members -------------------------------------------------------

template <class E, class Tr, class A>
void bvx<E, Tr, A>::Format(const E* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  FormatV(fmt, args);
  va_end(args);
}

template <class E, class Tr, class A>
void bvx<E, Tr, A>::FormatV(const E* fmt, va_list args) {
  // A null format empties the string instead of failing.
  if (fmt == nullptr) {
    clear();
    return;
  }
  // Anything within the storage (its spare room included) may be read by
  // the formatting.
  const E* lo = _Myptr();
  // hi is one past the NUL slot of the capacity.
  const E* hi = lo + _Myres + 1;
  const vx::detail::PreparedFormat prepared = vx::detail::PrepareFormat(fmt, args, lo, hi);
  // A format that PrepareFormat reports as mixed or unconvertible empties the string without
  // formatting anything.
  if (prepared.mixed || prepared.unconvertible) {
    clear();
    return;
  }
  // A format or argument that lives in this string is formatted into a new
  // string first: formatting over its own source, or growing away from it,
  // would corrupt it or free it. When the walk could not follow every
  // argument, any of them may.
  const bool aliases = (lo <= fmt && fmt < hi) || prepared.aliases || !prepared.complete;
  // 32 characters of slack over the estimate. An estimate past max_size() throws only when the
  // walk followed every argument; otherwise it is capped and any shortfall is left to the second
  // pass below.
  std::uint64_t estimate = prepared.estimate + 32;
  if (prepared.complete && estimate > max_size()) this->_Xlen();
  if (estimate > max_size()) estimate = max_size();
  // From here on fmt is the format PrepareFormat returns, not the caller's.
  fmt = prepared.Format(fmt);
  _Myt fresh;
  // When aliasing, this string is not touched until the swap at the end, so its characters stay
  // readable by vsnprintf throughout.
  _Myt& target = aliases ? fresh : *this;
  target.reserve(static_cast<size_type>(estimate));
  va_list again;
  // The first vsnprintf consumes args; the copy lets a second call read the same arguments again.
  va_copy(again, args);
  // The room told to the C library, never more than it can take.
  auto room = [&target] {
    return std::min<std::size_t>(static_cast<std::size_t>(target._Myres) + 1, vx::detail::kCLibraryMaxRoom);
  };
  std::size_t told = room();
  // vsnprintf returns the full length it needs even when it cuts the output.
  int n = std::vsnprintf(target._Myptr(), told, fmt, args);
  // With capacity 47 and a 60-character output, n is 60; reserve(60) gives capacity 63, told
  // becomes 64, and the second call writes all 60 characters and the NUL.
  if (n >= 0 && static_cast<size_type>(n) > target._Myres) {
    // The estimate fell short (a format it does not follow): grow to the
    // exact length and format once more.
    target.reserve(static_cast<size_type>(n));
    told = room();
    n = std::vsnprintf(target._Myptr(), told, fmt, again);
  }
  va_end(again);
  // An output that did not fit in the room the C library can take is not
  // complete: rejected as one it refuses.
  if (n >= 0 && static_cast<std::size_t>(n) >= told) n = -1;
  if (n < 0) {
    // A failure leaves target empty; when target is fresh, the swap below empties this string as
    // well.
    target._Eos(0);
  } else {
    // The size is taken up to the first NUL, so a NUL produced by the format (such as %c with 0)
    // ends the string there.
    target._Mysize = static_cast<size_type>(Tr::length(target._Myptr()));
  }
  // The swap hands the old characters to fresh, which frees them on return, after all reading is
  // done.
  if (aliases) swap(fresh);
}

template <class E, class Tr, class A>
void bvx<E, Tr, A>::Format(unsigned int id, HINSTANCE module, ...) {
  _Myt fmt;
  // A format that cannot be loaded, or loads empty, leaves this string unchanged.
  if (!fmt.LoadStringA(id, module)) return;
  va_list args;
  va_start(args, module);
  FormatV(fmt.c_str(), args);
  va_end(args);
}

template <class E, class Tr, class A>
bool bvx<E, Tr, A>::LoadStringA(unsigned int id, HINSTANCE module) {
  const int kStep = 256;
  E buf[kStep];
  int len = vx::platform::LoadResourceString(module, id, buf, kStep);
  // Taken as whole only when the length is at most kStep - 2; a length that reaches the buffer's
  // last slot may belong to a cut text. An empty text leaves the string empty and returns false.
  if (kStep - len >= 2) {
    assign(buf, static_cast<size_type>(len));
    return len > 0;
  }
  // The text may have been cut: load again, straight into the string, with
  // 256 more characters of room each time.
  for (int size = 2 * kStep;; size += kStep) {
    // Sizes run 512, 768, and so on; reserve(size) gives storage of at least size + 1 characters,
    // and the text loads straight into it.
    reserve(static_cast<size_type>(size));
    len = vx::platform::LoadResourceString(module, id, _Myptr(), size);
    if (size - len >= 2) break;
  }
  // The loaded characters are already in place; only the size and the NUL are set.
  _Eos(static_cast<size_type>(len));
  return len > 0;
}

template <class E, class Tr, class A>
int bvx<E, Tr, A>::Replace(E from, E to) {
  int count = 0;
  // Walks to the first NUL rather than to the size, so characters after an embedded NUL are left
  // alone; returns the number changed. "a\0a" with 'a' to 'b' becomes "b\0a" and returns 1.
  for (E* p = _Myptr(); *p != E(); ++p) {
    if (*p == from) {
      *p = to;
      ++count;
    }
  }
  return count;
}

template <class E, class Tr, class A>
int bvx<E, Tr, A>::Remove(E c) {
  // Compacts in place in one pass, keeping order: "a-b-c" without '-' becomes "abc" and returns 2.
  // The storage and capacity stay as they were.
  E* p = _Myptr();
  size_type out = 0;
  for (size_type in = 0; in < _Mysize; ++in)
    if (p[in] != c) p[out++] = p[in];
  int removed = static_cast<int>(_Mysize - out);
  _Eos(out);
  return removed;
}

template class bvx<char, vxct<char>, std::allocator<char>>;

// --- vxstring ----------------------------------------------------------------------

vxstring::vxstring(const allocator_type& a) : _Mybase(a) {}
vxstring::vxstring(const vxstring& right) : _Mybase(right) {}
// The base move constructor leaves right empty and inline.
vxstring::vxstring(vxstring&& right) noexcept : _Mybase(std::move(right)) {}
vxstring::vxstring(const _Mybase& right) : _Mybase(right) {}
vxstring::vxstring(const vxstring& right, size_type pos, size_type n, const allocator_type& a)
    : _Mybase(right, pos, n, a) {}
vxstring::vxstring(const char* s, size_type n, const allocator_type& a) : _Mybase(s, n, a) {}
vxstring::vxstring(const char* s, const allocator_type& a) : _Mybase(s, a) {}
vxstring::vxstring(size_type n, char c, const allocator_type& a) : _Mybase(n, c, a) {}
vxstring::vxstring(const_iterator first, const_iterator last, const allocator_type& a)
    : _Mybase(first, last, a) {}
vxstring::vxstring(const char* first, const char* last, const allocator_type& a) : _Mybase(first, last, a) {}

vxstring& vxstring::operator=(const vxstring& right) {
  // assign handles assignment to itself through its self path, so no check is needed here.
  _Mybase::assign(right);
  return *this;
}
vxstring& vxstring::operator=(vxstring&& right) noexcept {
  _Mybase::operator=(std::move(right));
  return *this;
}
vxstring& vxstring::operator=(const char* s) {
  _Mybase::assign(s);
  return *this;
}
vxstring& vxstring::operator=(char c) {
  _Mybase::assign(1, c);
  return *this;
}

// Runs the base member and returns *this as vxstring&, so chained calls keep the derived type; the
// semicolon at each use completes the return.
#define VX_FORWARD(ret_call) \
  ret_call;                  \
  return *this

vxstring& vxstring::operator+=(const vxstring& right) { VX_FORWARD(_Mybase::append(right)); }
vxstring& vxstring::operator+=(const char* s) { VX_FORWARD(_Mybase::append(s)); }
vxstring& vxstring::operator+=(char c) { VX_FORWARD(_Mybase::push_back(c)); }

vxstring& vxstring::append(const vxstring& right) { VX_FORWARD(_Mybase::append(right)); }
vxstring& vxstring::append(const vxstring& right, size_type pos, size_type n) {
  VX_FORWARD(_Mybase::append(right, pos, n));
}
vxstring& vxstring::append(const char* s, size_type n) { VX_FORWARD(_Mybase::append(s, n)); }
vxstring& vxstring::append(const char* s) { VX_FORWARD(_Mybase::append(s)); }
vxstring& vxstring::append(size_type n, char c) { VX_FORWARD(_Mybase::append(n, c)); }
vxstring& vxstring::append(const_iterator first, const_iterator last) { VX_FORWARD(_Mybase::append(first, last)); }
vxstring& vxstring::append(const char* first, const char* last) { VX_FORWARD(_Mybase::append(first, last)); }

vxstring& vxstring::assign(const vxstring& right) { VX_FORWARD(_Mybase::assign(right)); }
vxstring& vxstring::assign(const vxstring& right, size_type pos, size_type n) {
  VX_FORWARD(_Mybase::assign(right, pos, n));
}
vxstring& vxstring::assign(const char* s, size_type n) { VX_FORWARD(_Mybase::assign(s, n)); }
vxstring& vxstring::assign(const char* s) { VX_FORWARD(_Mybase::assign(s)); }
vxstring& vxstring::assign(size_type n, char c) { VX_FORWARD(_Mybase::assign(n, c)); }
vxstring& vxstring::assign(const_iterator first, const_iterator last) { VX_FORWARD(_Mybase::assign(first, last)); }
vxstring& vxstring::assign(const char* first, const char* last) { VX_FORWARD(_Mybase::assign(first, last)); }

vxstring& vxstring::insert(size_type pos, const vxstring& right) { VX_FORWARD(_Mybase::insert(pos, right)); }
vxstring& vxstring::insert(size_type pos, const vxstring& right, size_type pos2, size_type n) {
  VX_FORWARD(_Mybase::insert(pos, right, pos2, n));
}
vxstring& vxstring::insert(size_type pos, const char* s, size_type n) { VX_FORWARD(_Mybase::insert(pos, s, n)); }
vxstring& vxstring::insert(size_type pos, const char* s) { VX_FORWARD(_Mybase::insert(pos, s)); }
vxstring& vxstring::insert(size_type pos, size_type n, char c) { VX_FORWARD(_Mybase::insert(pos, n, c)); }

vxstring& vxstring::erase(size_type pos, size_type n) { VX_FORWARD(_Mybase::erase(pos, n)); }

vxstring& vxstring::replace(size_type pos, size_type n1, const vxstring& right) {
  VX_FORWARD(_Mybase::replace(pos, n1, right));
}
vxstring& vxstring::replace(size_type pos, size_type n1, const vxstring& right, size_type pos2, size_type n2) {
  VX_FORWARD(_Mybase::replace(pos, n1, right, pos2, n2));
}
vxstring& vxstring::replace(size_type pos, size_type n1, const char* s, size_type n2) {
  VX_FORWARD(_Mybase::replace(pos, n1, s, n2));
}
vxstring& vxstring::replace(size_type pos, size_type n1, const char* s) { VX_FORWARD(_Mybase::replace(pos, n1, s)); }
vxstring& vxstring::replace(size_type pos, size_type n1, size_type count, char c) {
  VX_FORWARD(_Mybase::replace(pos, n1, count, c));
}
vxstring& vxstring::replace(iterator first, iterator last, const vxstring& right) {
  VX_FORWARD(_Mybase::replace(first, last, right));
}
vxstring& vxstring::replace(iterator first, iterator last, const char* s, size_type n) {
  VX_FORWARD(_Mybase::replace(first, last, s, n));
}
vxstring& vxstring::replace(iterator first, iterator last, const char* s) {
  VX_FORWARD(_Mybase::replace(first, last, s));
}
vxstring& vxstring::replace(iterator first, iterator last, size_type count, char c) {
  VX_FORWARD(_Mybase::replace(first, last, count, c));
}
vxstring& vxstring::replace(iterator first, iterator last, const_iterator first2, const_iterator last2) {
  VX_FORWARD(_Mybase::replace(first, last, first2, last2));
}
vxstring& vxstring::replace(iterator first, iterator last, const char* first2, const char* last2) {
  VX_FORWARD(_Mybase::replace(first, last, first2, last2));
}
#undef VX_FORWARD

vxstring vxstring::substr(size_type pos, size_type n) const { return vxstring(*this, pos, n); }

// Reserving the combined size first means the two appends allocate at most once.
vxstring operator+(const vxstring& a, const vxstring& b) {
  vxstring r;
  r.reserve(a.size() + b.size());
  r += a;
  r += b;
  return r;
}
// Copies a into a temporary, appends b to it and returns it by value.
vxstring operator+(const char* a, const vxstring& b) { return vxstring(a) += b; }
vxstring operator+(char a, const vxstring& b) { return vxstring(1, a) += b; }
vxstring operator+(const vxstring& a, const char* b) { return vxstring(a) += b; }
vxstring operator+(const vxstring& a, char b) { return vxstring(a) += b; }

// Writes size() characters, embedded NULs included, instead of stopping at the first NUL.
std::ostream& operator<<(std::ostream& out, const vxstring& s) { return out.write(s.data(), s.size()); }

// The containers of strings that the library instantiates for its clients.
template class std::vector<vxstring>;
template class std::vector<std::vector<vxstring>>;
template class std::set<vxstring>;

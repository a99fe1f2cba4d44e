// vxstring: the narrow string type of every interface of the library.
//
// It behaves as std::basic_string<char> for the standard members, with the
// library's own binary shape: 32-bit sizes and positions (npos is
// 0xFFFFFFFF, max_size() 0xFFFFFFFE), a 15-character inline buffer, and a
// growth rule without proportional growth in what capacity() reports (a
// request for n characters gives capacity n OR 15). The heap block behind a
// growing string is reserved geometrically, so n appends cost O(n) in all.
// Beyond the standard it offers printf-style Format, LoadStringA from string
// resources, Replace and Remove.
//
// Errors: a length past max_size() throws std::length_error ("string too
// long"), a position past the end std::out_of_range ("invalid string
// position"); the string is unchanged in both cases.
#ifndef VXBASE_FOUNDATION_VXSTRING_H
#define VXBASE_FOUNDATION_VXSTRING_H

#include <cstdarg>
#include <cstring>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <type_traits>
#include <set>
#include <vector>

#include "platform/export.h"
#include "platform/win_types.h"

// Character traits of the string type.
template <class E>
struct vxct;

template <>
struct vxct<char> {
  typedef char char_type;
  typedef int int_type;

  static void assign(char& c1, const char& c2) { c1 = c2; }
  static bool eq(char a, char b) { return a == b; }
  static bool lt(char a, char b) { return static_cast<signed char>(a) < static_cast<signed char>(b); }
  static int compare(const char* p, const char* q, std::size_t n) { return n ? std::memcmp(p, q, n) : 0; }
  static std::size_t length(const char* p) { return std::strlen(p); }
  static char* copy(char* dst, const char* src, std::size_t n) {
    return n ? static_cast<char*>(std::memcpy(dst, src, n)) : dst;
  }
  static char* move(char* dst, const char* src, std::size_t n) {
    return n ? static_cast<char*>(std::memmove(dst, src, n)) : dst;
  }
  static const char* find(const char* p, std::size_t n, char c) {
    return n ? static_cast<const char*>(std::memchr(p, static_cast<unsigned char>(c), n)) : nullptr;
  }
  static char* assign(char* p, std::size_t n, char c) {
    return n ? static_cast<char*>(std::memset(p, static_cast<unsigned char>(c), n)) : p;
  }
  static char to_char_type(int i) { return static_cast<char>(i); }
  static int to_int_type(char c) { return static_cast<unsigned char>(c); }
  static bool eq_int_type(int i, int j) { return i == j; }
};

// Raises the two string errors.
class VX_EXPORT _VXString_base {
 public:
  [[noreturn]] static void _Xlen();  // std::length_error("string too long")
  [[noreturn]] static void _Xran();  // std::out_of_range("invalid string position")
};

// Holds the (stateless) allocator.
template <class E, class A>
class _VXString_val : public _VXString_base {
 protected:
  explicit _VXString_val(const A& a = A()) : _Alval(a) {}
  A _Alval;
};

// Random-access iterator over a string's characters: a pointer in a class,
// so that a literal 0 never reads as an iterator in overloads that take a
// position.
template <class T>
class _VXIterator {
 public:
  typedef std::random_access_iterator_tag iterator_category;
  typedef T value_type;
  typedef std::ptrdiff_t difference_type;
  typedef T* pointer;
  typedef T& reference;

  _VXIterator() = default;
  explicit _VXIterator(T* p) : m_p(p) {}
  // iterator converts to const_iterator
  template <class U, class = typename std::enable_if<std::is_convertible<U*, T*>::value>::type>
  _VXIterator(const _VXIterator<U>& other) : m_p(other.base()) {}

  T* base() const { return m_p; }
  T& operator*() const { return *m_p; }
  T* operator->() const { return m_p; }
  T& operator[](difference_type n) const { return m_p[n]; }
  _VXIterator& operator++() { ++m_p; return *this; }
  _VXIterator operator++(int) { return _VXIterator(m_p++); }
  _VXIterator& operator--() { --m_p; return *this; }
  _VXIterator operator--(int) { return _VXIterator(m_p--); }
  _VXIterator& operator+=(difference_type n) { m_p += n; return *this; }
  _VXIterator& operator-=(difference_type n) { m_p -= n; return *this; }
  _VXIterator operator+(difference_type n) const { return _VXIterator(m_p + n); }
  _VXIterator operator-(difference_type n) const { return _VXIterator(m_p - n); }
  friend _VXIterator operator+(difference_type n, const _VXIterator& it) { return it + n; }
  template <class U>
  difference_type operator-(const _VXIterator<U>& other) const { return m_p - other.base(); }
  template <class U>
  bool operator==(const _VXIterator<U>& o) const { return m_p == o.base(); }
  template <class U>
  bool operator!=(const _VXIterator<U>& o) const { return m_p != o.base(); }
  template <class U>
  bool operator<(const _VXIterator<U>& o) const { return m_p < o.base(); }
  template <class U>
  bool operator>(const _VXIterator<U>& o) const { return m_p > o.base(); }
  template <class U>
  bool operator<=(const _VXIterator<U>& o) const { return m_p <= o.base(); }
  template <class U>
  bool operator>=(const _VXIterator<U>& o) const { return m_p >= o.base(); }

 private:
  T* m_p = nullptr;
};

// All string behaviour. Only bvx<char, vxct<char>, std::allocator<char>> is
// instantiated (by the library, for its clients).
template <class E, class Tr, class A>
class VX_EXPORT bvx : public _VXString_val<E, A> {
 public:
  typedef bvx<E, Tr, A> _Myt;
  typedef Tr traits_type;
  typedef A allocator_type;
  typedef E value_type;
  typedef unsigned int size_type;
  typedef int difference_type;
  typedef E* pointer;
  typedef const E* const_pointer;
  typedef E& reference;
  typedef const E& const_reference;
  typedef _VXIterator<E> iterator;
  typedef _VXIterator<const E> const_iterator;
  typedef std::reverse_iterator<iterator> reverse_iterator;
  typedef std::reverse_iterator<const_iterator> const_reverse_iterator;

  static const size_type npos = 0xFFFFFFFFu;

  // Constructors.
  bvx();
  explicit bvx(const A& a);
  bvx(const _Myt& right);
  bvx(_Myt&& right) noexcept;
  bvx(const _Myt& right, size_type pos, size_type n = npos, const A& a = A());
  bvx(const E* s, size_type n, const A& a = A());
  bvx(const E* s, const A& a = A());
  bvx(size_type n, E c, const A& a = A());
  bvx(const_iterator first, const_iterator last, const A& a = A());
  bvx(const E* first, const E* last, const A& a = A());
  ~bvx();

  _Myt& operator=(const _Myt& right);
  _Myt& operator=(_Myt&& right) noexcept;
  _Myt& operator=(const E* s);
  _Myt& operator=(E c);

  _Myt& operator+=(const _Myt& right);
  _Myt& operator+=(const E* s);
  _Myt& operator+=(E c);

  _Myt& append(const _Myt& right);
  _Myt& append(const _Myt& right, size_type pos, size_type n);
  _Myt& append(const E* s, size_type n);
  _Myt& append(const E* s);
  _Myt& append(size_type n, E c);
  _Myt& append(const_iterator first, const_iterator last);
  _Myt& append(const E* first, const E* last);
  void push_back(E c);
  void pop_back();

  _Myt& assign(const _Myt& right);
  _Myt& assign(const _Myt& right, size_type pos, size_type n);
  _Myt& assign(const E* s, size_type n);
  _Myt& assign(const E* s);
  _Myt& assign(size_type n, E c);
  _Myt& assign(const_iterator first, const_iterator last);
  _Myt& assign(const E* first, const E* last);

  _Myt& insert(size_type pos, const _Myt& right);
  _Myt& insert(size_type pos, const _Myt& right, size_type pos2, size_type n);
  _Myt& insert(size_type pos, const E* s, size_type n);
  _Myt& insert(size_type pos, const E* s);
  _Myt& insert(size_type pos, size_type n, E c);
  iterator insert(iterator where, E c = E());
  void insert(iterator where, size_type n, E c);
  void insert(iterator where, const_iterator first, const_iterator last);
  void insert(iterator where, const E* first, const E* last);

  _Myt& erase(size_type pos = 0, size_type n = npos);
  iterator erase(iterator where);
  iterator erase(iterator first, iterator last);
  void clear();

  _Myt& replace(size_type pos, size_type n1, const _Myt& right);
  _Myt& replace(size_type pos, size_type n1, const _Myt& right, size_type pos2, size_type n2);
  _Myt& replace(size_type pos, size_type n1, const E* s, size_type n2);
  _Myt& replace(size_type pos, size_type n1, const E* s);
  _Myt& replace(size_type pos, size_type n1, size_type count, E c);
  _Myt& replace(iterator first, iterator last, const _Myt& right);
  _Myt& replace(iterator first, iterator last, const E* s, size_type n);
  _Myt& replace(iterator first, iterator last, const E* s);
  _Myt& replace(iterator first, iterator last, size_type count, E c);
  _Myt& replace(iterator first, iterator last, const_iterator first2, const_iterator last2);
  _Myt& replace(iterator first, iterator last, const E* first2, const E* last2);

  iterator begin() { return iterator(_Myptr()); }
  const_iterator begin() const { return const_iterator(_Myptr()); }
  iterator end() { return iterator(_Myptr() + _Mysize); }
  const_iterator end() const { return const_iterator(_Myptr() + _Mysize); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  reference at(size_type pos);
  const_reference at(size_type pos) const;
  reference operator[](size_type pos) { return _Myptr()[pos]; }
  const_reference operator[](size_type pos) const { return _Myptr()[pos]; }
  reference front() { return _Myptr()[0]; }
  reference back() { return _Myptr()[_Mysize - 1]; }
  const E* c_str() const { return _Myptr(); }
  const E* data() const { return _Myptr(); }
  size_type length() const { return _Mysize; }
  size_type size() const { return _Mysize; }
  size_type max_size() const { return 0xFFFFFFFEu; }
  size_type capacity() const { return _Myres; }
  bool empty() const { return _Mysize == 0; }
  A get_allocator() const { return this->_Alval; }

  void resize(size_type n, E c = E());
  // Grows the capacity to at least n (n OR 15); never shrinks.
  void reserve(size_type n = 0);
  void swap(_Myt& right) noexcept;

  size_type copy(E* dst, size_type n, size_type pos = 0) const;

  size_type find(const _Myt& right, size_type pos = 0) const;
  size_type find(const E* s, size_type pos, size_type n) const;
  size_type find(const E* s, size_type pos = 0) const;
  size_type find(E c, size_type pos = 0) const;
  size_type rfind(const _Myt& right, size_type pos = npos) const;
  size_type rfind(const E* s, size_type pos, size_type n) const;
  size_type rfind(const E* s, size_type pos = npos) const;
  size_type rfind(E c, size_type pos = npos) const;
  size_type find_first_of(const _Myt& right, size_type pos = 0) const;
  size_type find_first_of(const E* s, size_type pos, size_type n) const;
  size_type find_first_of(const E* s, size_type pos = 0) const;
  size_type find_first_of(E c, size_type pos = 0) const;
  size_type find_last_of(const _Myt& right, size_type pos = npos) const;
  size_type find_last_of(const E* s, size_type pos, size_type n) const;
  size_type find_last_of(const E* s, size_type pos = npos) const;
  size_type find_last_of(E c, size_type pos = npos) const;
  size_type find_first_not_of(const _Myt& right, size_type pos = 0) const;
  size_type find_first_not_of(const E* s, size_type pos, size_type n) const;
  size_type find_first_not_of(const E* s, size_type pos = 0) const;
  size_type find_first_not_of(E c, size_type pos = 0) const;
  size_type find_last_not_of(const _Myt& right, size_type pos = npos) const;
  size_type find_last_not_of(const E* s, size_type pos, size_type n) const;
  size_type find_last_not_of(const E* s, size_type pos = npos) const;
  size_type find_last_not_of(E c, size_type pos = npos) const;

  _Myt substr(size_type pos = 0, size_type n = npos) const;

  int compare(const _Myt& right) const;
  int compare(size_type pos, size_type n, const _Myt& right) const;
  int compare(size_type pos, size_type n, const _Myt& right, size_type pos2, size_type count2) const;
  int compare(const E* s) const;
  int compare(size_type pos, size_type n, const E* s) const;
  int compare(size_type pos, size_type n, const E* s, size_type count2) const;

  // Replaces the content with the printf-style formatting of the arguments.
  // The Windows size prefixes are understood and translated for this
  // platform: "I64" (64-bit), "I32" (32-bit), "I" (size_t), "h" on 's', 'S',
  // 'c', 'C' (narrow: "%hS" is a char text), 'S' and 'C' alone or with "l"
  // (wchar_t), 'F' and 'N' (ignored). Everything else goes to the C library
  // as written (so "%ld" means this platform's long; positional arguments
  // and the "'" flag work as it defines them; the Windows build's C library
  // has no positional arguments, so there a format with any ("%2$s") gives
  // ""). The result is always complete: the storage is sized from an
  // estimate of the length first and grown when the estimate falls short;
  // nothing is ever written past it.
  // Arguments may point into this string's own text. A format that ends in
  // a lone '%', or inside a conversion ("abc%I64"), is formatted without it;
  // "I64", "I32" and "I" on a text, character or pointer are ignored and on
  // "%n" name the width of the count. A format that mixes positional ("%1$s")
  // and sequential ("%s") conversions, or that the C library rejects (an
  // output longer than INT_MAX, a wide text with no narrow form), gives "".
  void Format(const E* fmt, ...);
  void FormatV(const E* fmt, va_list args);
  // Loads string resource `id` of `module` and formats with it as Format
  // does; the content is unchanged when the resource is missing.
  void Format(unsigned int id, HINSTANCE module, ...);
  // Replaces the content with string resource `id` of `module` (any length).
  // True when the text is not empty; a missing resource gives "" and false.
  bool LoadStringA(unsigned int id, HINSTANCE module);
  // Replaces each `from` by `to` up to the first NUL; returns the count.
  int Replace(E from, E to);
  // Deletes each `c` (over the whole size); returns the count.
  int Remove(E c);

 protected:
  enum { _BUF_SIZE = 16 };
  E* _Myptr() { return _Myres < _BUF_SIZE ? _Bx._Buf : _Bx._Ptr; }
  const E* _Myptr() const { return _Myres < _BUF_SIZE ? _Bx._Buf : _Bx._Ptr; }
  // Sets the size and writes the terminating NUL.
  void _Eos(size_type n) {
    _Mysize = n;
    _Myptr()[n] = E();
  }
  // Makes room for n characters (n <= max_size() or std::length_error),
  // keeping the content. With trim, a heap string asked for fewer than 16
  // characters returns to the inline buffer. Returns n > 0.
  bool _Grow(size_type n, bool trim = false);
  // Takes a new block for n characters, keeping the first `keep`.
  void _Copy(size_type n, size_type keep);
  // Frees a heap block; with `built`, keeps the first `keep` characters.
  void _Tidy(bool built = false, size_type keep = 0);
  bool _Inside(const E* s) const { return s != nullptr && _Myptr() <= s && s < _Myptr() + _Mysize; }

  union _Bxty {
    E _Buf[_BUF_SIZE];
    E* _Ptr;
  } _Bx;
  size_type _Mysize;
  size_type _Myres;
};

template <class E, class Tr, class A>
const typename bvx<E, Tr, A>::size_type bvx<E, Tr, A>::npos;

// Instantiated once, in the library. A Windows DLL built by GCC exports no
// inline member of that instantiation, so its clients there make their own.
#if !defined(_WIN32) || defined(VX_BUILDING_LIBRARY)
extern template class VX_EXPORT bvx<char, vxct<char>, std::allocator<char>>;
#endif

// The string type of every interface. It adds no data; it restates the
// members that return or take the string so that they speak vxstring.
class VX_EXPORT vxstring : public bvx<char, vxct<char>, std::allocator<char>> {
 public:
  typedef bvx<char, vxct<char>, std::allocator<char>> _Mybase;

  vxstring() = default;
  explicit vxstring(const allocator_type& a);
  vxstring(const vxstring& right);
  vxstring(vxstring&& right) noexcept;
  vxstring(const _Mybase& right);
  vxstring(const vxstring& right, size_type pos, size_type n = npos, const allocator_type& a = allocator_type());
  vxstring(const char* s, size_type n, const allocator_type& a = allocator_type());
  vxstring(const char* s, const allocator_type& a = allocator_type());
  vxstring(size_type n, char c, const allocator_type& a = allocator_type());
  vxstring(const_iterator first, const_iterator last, const allocator_type& a = allocator_type());
  vxstring(const char* first, const char* last, const allocator_type& a = allocator_type());

  vxstring& operator=(const vxstring& right);
  vxstring& operator=(vxstring&& right) noexcept;
  vxstring& operator=(const char* s);
  vxstring& operator=(char c);

  vxstring& operator+=(const vxstring& right);
  vxstring& operator+=(const char* s);
  vxstring& operator+=(char c);

  vxstring& append(const vxstring& right);
  vxstring& append(const vxstring& right, size_type pos, size_type n);
  vxstring& append(const char* s, size_type n);
  vxstring& append(const char* s);
  vxstring& append(size_type n, char c);
  vxstring& append(const_iterator first, const_iterator last);
  vxstring& append(const char* first, const char* last);

  vxstring& assign(const vxstring& right);
  vxstring& assign(const vxstring& right, size_type pos, size_type n);
  vxstring& assign(const char* s, size_type n);
  vxstring& assign(const char* s);
  vxstring& assign(size_type n, char c);
  vxstring& assign(const_iterator first, const_iterator last);
  vxstring& assign(const char* first, const char* last);

  using _Mybase::insert;
  vxstring& insert(size_type pos, const vxstring& right);
  vxstring& insert(size_type pos, const vxstring& right, size_type pos2, size_type n);
  vxstring& insert(size_type pos, const char* s, size_type n);
  vxstring& insert(size_type pos, const char* s);
  vxstring& insert(size_type pos, size_type n, char c);

  using _Mybase::erase;
  vxstring& erase(size_type pos = 0, size_type n = npos);

  vxstring& replace(size_type pos, size_type n1, const vxstring& right);
  vxstring& replace(size_type pos, size_type n1, const vxstring& right, size_type pos2, size_type n2);
  vxstring& replace(size_type pos, size_type n1, const char* s, size_type n2);
  vxstring& replace(size_type pos, size_type n1, const char* s);
  vxstring& replace(size_type pos, size_type n1, size_type count, char c);
  vxstring& replace(iterator first, iterator last, const vxstring& right);
  vxstring& replace(iterator first, iterator last, const char* s, size_type n);
  vxstring& replace(iterator first, iterator last, const char* s);
  vxstring& replace(iterator first, iterator last, size_type count, char c);
  vxstring& replace(iterator first, iterator last, const_iterator first2, const_iterator last2);
  vxstring& replace(iterator first, iterator last, const char* first2, const char* last2);

  vxstring substr(size_type pos = 0, size_type n = npos) const;
};

VX_EXPORT vxstring operator+(const vxstring& a, const vxstring& b);
VX_EXPORT vxstring operator+(const char* a, const vxstring& b);
VX_EXPORT vxstring operator+(char a, const vxstring& b);
VX_EXPORT vxstring operator+(const vxstring& a, const char* b);
VX_EXPORT vxstring operator+(const vxstring& a, char b);

inline bool operator==(const vxstring& a, const vxstring& b) { return a.size() == b.size() && a.compare(b) == 0; }
// Equality with a C text in one pass, stopping at the text's NUL (no strlen
// first): tag and attribute names are compared this way on every token.
inline bool operator==(const vxstring& a, const char* b) {
  const char* p = a.data();
  for (vxstring::size_type i = 0, n = a.size(); i < n; ++i) {
    if (p[i] != b[i] || b[i] == '\0') return false;
  }
  return b[a.size()] == '\0';
}
inline bool operator==(const char* a, const vxstring& b) { return b == a; }
inline bool operator!=(const vxstring& a, const vxstring& b) { return !(a == b); }
inline bool operator!=(const char* a, const vxstring& b) { return !(a == b); }
inline bool operator!=(const vxstring& a, const char* b) { return !(a == b); }
inline bool operator<(const vxstring& a, const vxstring& b) { return a.compare(b) < 0; }
inline bool operator<(const char* a, const vxstring& b) { return b.compare(a) > 0; }
inline bool operator<(const vxstring& a, const char* b) { return a.compare(b) < 0; }
inline bool operator>(const vxstring& a, const vxstring& b) { return b < a; }
inline bool operator>(const char* a, const vxstring& b) { return b < a; }
inline bool operator>(const vxstring& a, const char* b) { return b < a; }
inline bool operator<=(const vxstring& a, const vxstring& b) { return !(b < a); }
inline bool operator<=(const char* a, const vxstring& b) { return !(b < a); }
inline bool operator<=(const vxstring& a, const char* b) { return !(b < a); }
inline bool operator>=(const vxstring& a, const vxstring& b) { return !(a < b); }
inline bool operator>=(const char* a, const vxstring& b) { return !(a < b); }
inline bool operator>=(const vxstring& a, const char* b) { return !(a < b); }

inline void swap(vxstring& a, vxstring& b) noexcept { a.swap(b); }

// Writes the characters (all size() of them) to a stream.
VX_EXPORT std::ostream& operator<<(std::ostream& out, const vxstring& s);

// The containers of strings that cross the library's interface.
typedef std::vector<vxstring> vxstringvector;
typedef std::vector<std::vector<vxstring>> vxstringvectorvector;
typedef std::set<vxstring> vxstringset;

#endif

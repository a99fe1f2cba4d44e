// CvxTextBuff: a simple owned NUL-terminated text that sorts by the user's
// collation, and the containers of it that the library instantiates for its
// clients.
#ifndef VXBASE_FOUNDATION_TEXT_BUFF_H
#define VXBASE_FOUNDATION_TEXT_BUFF_H

#include <set>
#include <vector>

#include "platform/export.h"

// Holds its own copy of a text, or nothing (null), which reads as "" in
// every operation. It keeps no length: size() counts. Copies are deep.
// One thread at a time.
class VX_EXPORT CvxTextBuff {
 public:
  CvxTextBuff();
  // Copies `text`; a null `text` gives an empty (non-null) text.
  CvxTextBuff(const char* text);
  CvxTextBuff(const CvxTextBuff& other);
  // Moves leave `other` null (empty).
  CvxTextBuff(CvxTextBuff&& other) noexcept;
  // The elements joined in container order with one ' ' between them; an
  // empty container gives the null (empty) text.
  CvxTextBuff(const std::vector<CvxTextBuff>& parts);
  CvxTextBuff(const std::set<CvxTextBuff>& parts);
  ~CvxTextBuff();

  CvxTextBuff& operator=(const CvxTextBuff& other);
  CvxTextBuff& operator=(CvxTextBuff&& other) noexcept;
  // Replaces the text with the join, as the constructors do.
  CvxTextBuff& operator=(const std::vector<CvxTextBuff>& parts);
  CvxTextBuff& operator=(const std::set<CvxTextBuff>& parts);

  // The text; "" when null. Valid until the next change of this object.
  operator const char*() const;

  // Byte order (strcmp): negative, zero or positive.
  int compare(const CvxTextBuff& other) const;
  // The user's collation (the platform's locale-aware comparison), which
  // may disagree with compare() and may find distinct texts equal; a
  // std::set of CvxTextBuff is ordered by it.
  bool operator<(const CvxTextBuff& other) const;
  bool operator==(const CvxTextBuff& other) const;
  bool operator>(const CvxTextBuff& other) const;

  // The number of characters before the NUL.
  unsigned int size() const;
  // Drops the text; for n > 0 makes room for n characters plus a NUL, as an
  // empty text for the caller to fill in through a cast of operator const
  // char*. Throws std::length_error for n = 0xFFFFFFFF (the room would not
  // be countable) and std::bad_alloc when memory runs out, leaving the text
  // unchanged in both cases.
  void resize(unsigned int n);
  // Makes the text null.
  void clear();

 protected:
  // Replaces the text with a copy of `other`'s (null stays null); nothing
  // when `other` is this object.
  void Copy(const CvxTextBuff& other);

 private:
  template <typename Container>
  static char* Join(const Container& parts);
  void Take(char* text);

  char* m_text;
};

// Instantiated in the library for its clients.
extern template class VX_EXPORT std::vector<CvxTextBuff>;
extern template class VX_EXPORT std::vector<std::vector<CvxTextBuff>>;
extern template class VX_EXPORT std::set<CvxTextBuff>;

#endif

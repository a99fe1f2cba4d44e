// Files and the answers the Windows profile functions give for one value of
// them: shared by the reader's own tests and the comparison with the system's
// functions on Windows.
#ifndef VXBASE_PLATFORM_PROFILE_READ_CASES_TEST_H
#define VXBASE_PLATFORM_PROFILE_READ_CASES_TEST_H

namespace vx::platform {

struct ProfileReadCase {
  const char* text;
  const char* section;
  const char* key;
  const char* expected;  // null: absent
};

inline const ProfileReadCase kProfileReadCases[] = {
    {"[a]\r\nk=v\r\n", "a", "k", "v"},
    {"[Sec]\nKey=v\n", "sEC", "KEY", "v"},
    {"  [ a ]  \n  k  =  v w \t\n", "a", "k", "v w"},
    {"[a]\nk= v \n", " a ", " k\t", "v"},
    {"[a]\nk=\"x y\"\n", "a", "k", "x y"},
    {"[a]\nk='x'\n", "a", "k", "x"},
    {"[a]\nk=\"x\n", "a", "k", "\"x"},
    {"[a]\nk=\"\n", "a", "k", "\""},
    {"[a]\nk=\"\"\n", "a", "k", ""},
    {"[a]\nk=\"x'\n", "a", "k", "\"x'"},
    {"[a]\nk=a\"b\"c\n", "a", "k", "a\"b\"c"},
    {"[a]\nk=\n", "a", "k", ""},
    {"[a]\nk=   \n", "a", "k", ""},
    {"[a]\nk=1\nK=2\n", "a", "k", "1"},
    {"[a]\nk=x=y\n", "a", "k", "x=y"},
    {"[a]\n;k=v\n", "a", "k", nullptr},
    {"[a]\n  ;k=v\n", "a", "k", nullptr},
    {"[a]\nk\n", "a", "k", nullptr},
    {"[a]\rk=v\r", "a", "k", "v"},
    {"[a]\r\n\r\n\rk=v", "a", "k", "v"},
    {"k=v\n[a]\n", "a", "k", nullptr},
    {"[]\nk=v\n", "", "k", "v"},
    {"[ ]\nk=v\n", "", "k", "v"},
    {"[a]\nx=1\n[b]\ny=2\n[A]\nz=3\n", "a", "z", "3"},
    {"[a]\nk=1\n[b]\n[a]\nk=2\n", "a", "k", "1"},
    {"[a]\nk=1\n[b]\n", "b", "k", nullptr},
    {"\xEF\xBB\xBF[a]\nk=v\n", "a", "k", "v"},
    {"[a]\nk=\xE9\xFF\x80\n", "a", "k", "\xE9\xFF\x80"},
    {"[a\nk=v\n", "a", "k", "v"},
    {"[a] junk\nk=v\n", "a", "k", "v"},
    {"[a]\n=v\n", "a", "", nullptr},
    {"", "a", "k", nullptr},
};

}  // namespace vx::platform

#endif

// vxbase: the library's command-line tool.
#include <cstdio>

int main(int argc, char** argv) {
  std::printf("vxbase 7.419.7\n");
  return 0;
}

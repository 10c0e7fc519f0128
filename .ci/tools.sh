# Sourced by the CI scripts: the one Clang major that the compiler, its
# sanitizer and fuzzer runtimes, clang-format and clang-tidy must share, and
# a plain failure when a program a script needs is missing. The packages are
# the clang group of cmake/install-deps.sh, which names this major too.
CLANG_MAJOR=14
CLANG_CXX=clang++-$CLANG_MAJOR
CLANG_FORMAT=clang-format-$CLANG_MAJOR
CLANG_TIDY=clang-tidy-$CLANG_MAJOR

# need PROGRAM PACKAGE
need() {
  command -v "$1" >/dev/null 2>&1 || {
    echo "$1 is not installed: apt-get install $2" >&2
    exit 1
  }
}

# Sourced by the CI scripts: the one Clang major that the compiler, its
# sanitizer and fuzzer runtimes, clang-format and clang-tidy must share, and
# a plain failure when a program a script needs is missing.
CLANG_MAJOR=14
CLANG_CXX=clang++-$CLANG_MAJOR
CLANG_FORMAT=clang-format-$CLANG_MAJOR
CLANG_TIDY=clang-tidy-$CLANG_MAJOR
CLANG_PACKAGES=(clang-$CLANG_MAJOR libclang-rt-$CLANG_MAJOR-dev clang-format-$CLANG_MAJOR clang-tidy-$CLANG_MAJOR)

# need PROGRAM PACKAGE
need() {
  command -v "$1" >/dev/null 2>&1 || {
    echo "$1 is not installed: apt-get install $2" >&2
    exit 1
  }
}

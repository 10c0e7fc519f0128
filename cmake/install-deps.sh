#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
# As root it runs apt-get itself; otherwise it prints the line to run.
set -euo pipefail

# Groups installed only when asked for by name, e.g. `install-deps.sh python`;
# any other argument is a package name.
extra=()
for arg in "$@"; do
  case $arg in
    # CI's Clang: compiler, sanitizer and fuzzer runtimes, clang-format and
    # clang-tidy of one major, the CLANG_MAJOR of .ci/tools.sh.
    clang) extra+=(clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14) ;;
    python) extra+=(pybind11-dev python3-dev python3-pytest mypy) ;;
    editors) extra+=(neovim) ;;
    *) extra+=("$arg") ;;
  esac
done

packages=(cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev python3 python3-jsonschema "${extra[@]}")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends "${missing[@]}" ||
    { apt-get update && apt-get install -y --no-install-recommends "${missing[@]}"; }
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with:  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

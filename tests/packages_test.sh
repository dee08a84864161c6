#!/usr/bin/env bash
# Packs a fresh release build as a user would, and checks what comes out.
#   packages_test.sh build WORK SOURCE GENERATOR CXX PACKAGER STATIC
#   packages_test.sh files WORK STATIC
#   packages_test.sh lintian WORK
#   packages_test.sh man-page PAGE
# STATIC is 1 for a statically linked program, 0 for a dynamic one.
# Exit status 77: the tool the check needs is not installed.
set -euo pipefail
cmake=${CMAKE:-cmake} cpack=${CPACK:-cpack}
mode=$1
shift

# Every file a package holds, below its prefix (/usr in the .deb); the
# lintian override, for the static link, only when $1 is 1.
expected_files() {
  {
    printf '%s\n' \
      bin/fivesum \
      share/doc/fivesum/changelog.gz \
      share/doc/fivesum/copyright \
      share/man/man1/fivesum.1.gz
    if [[ $1 == 1 ]]; then
      echo share/lintian/overrides/fivesum
    fi
  } | LC_ALL=C sort
}

# The one file in $1 that matches the pattern $2.
only_file() {
  local found=("$1"/$2)
  if ((${#found[@]} != 1)) || [[ ! -f ${found[0]} ]]; then
    echo "expected one $2 in $1, found: ${found[*]}" >&2
    return 1
  fi
  echo "${found[0]}"
}

require() {
  if ! command -v "$1" >/dev/null; then
    echo "SKIPPED: $1 is not installed (Debian: apt-get install $2), so $3 was not checked"
    exit 77
  fi
}

case $mode in
build)
  work=$1 source=$2 generator=$3 cxx=$4 packager=$5 static=$6
  rm -rf "$work"
  "$cmake" -S "$source" -B "$work/build" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DCMAKE_CXX_COMPILER="$cxx" -DFIVESUM_STATIC="$static" -DFIVESUM_PACKAGER=
  "$cmake" --build "$work/build" -j 2
  # Without a packager cpack still packs, for this machine only.
  (cd "$work/build" && "$cpack" -B "$work/unsigned")
  only_file "$work/unsigned" '*.deb' >/dev/null
  only_file "$work/unsigned" '*.tar.gz' >/dev/null
  echo "Packing again with the maintainer $packager"
  "$cmake" "$work/build" -DFIVESUM_PACKAGER="$packager"
  "$cmake" --build "$work/build" -j 2
  (cd "$work/build" && "$cpack" -B "$work/signed")
  ;;
files)
  work=$1 static=$2
  deb=$(only_file "$work/signed" '*.deb')
  tarball=$(only_file "$work/signed" '*.tar.gz')
  rm -rf "$work/deb" && mkdir "$work/deb"
  (cd "$work/deb" && "$cmake" -E tar xf "$deb" && mkdir control data &&
    (cd control && "$cmake" -E tar xf "$(only_file .. 'control.tar.*')") &&
    (cd data && "$cmake" -E tar xf "$(only_file .. 'data.tar.*')"))
  status=0
  if ! diff -u --label expected --label "$(basename "$deb")" <(expected_files "$static") \
      <(cd "$work/deb/data/usr" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); then
    status=1
  fi
  if ! diff -u --label expected --label "$(basename "$tarball")" <(expected_files "$static") \
      <("$cmake" -E tar tf "$tarball" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort); then
    status=1
  fi
  # A checksum beside each package, that the package matches.
  for package in "$deb" "$tarball"; do
    if ! (cd "$(dirname "$package")" && sha256sum --check --quiet "$(basename "$package").sha256"); then
      echo "$(basename "$package") has no .sha256 beside it that it matches" >&2
      status=1
    fi
  done
  # The newest change log entry must be this version's.
  version=$(sed -n 's/^Version: //p' "$work/deb/control/control")
  entry=$(gzip -dc "$work/deb/data/usr/share/doc/fivesum/changelog.gz" | head -n 1)
  if [[ $entry != "fivesum ($version) "* ]]; then
    echo "the change log starts with \"$entry\", not with version $version" >&2
    status=1
  fi
  exit $status
  ;;
lintian)
  work=$1
  require lintian lintian "the .deb"
  # --show-overrides would count the overridden tag as a failure.
  lintian --fail-on error,warning --display-info "$(only_file "$work/signed" '*.deb')"
  ;;
man-page)
  page=$1
  require mandoc mandoc "the man page"
  require groff groff-base "the man page"
  # Each writes only what it objects to.
  messages=$(mandoc -Tlint -W warning "$page" 2>&1; groff -man -ww -z "$page" 2>&1) || true
  if [[ -n $messages ]]; then
    echo "$messages" >&2
    exit 1
  fi
  ;;
*)
  echo "unknown mode $mode" >&2
  exit 2
  ;;
esac

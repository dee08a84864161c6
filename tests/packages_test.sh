#!/usr/bin/env bash
# Packs fresh builds as a user would, and checks what comes out.
#   packages_test.sh build WORK SOURCE GENERATOR CXX PACKAGER STATIC
#   packages_test.sh files WORK STATIC
#   packages_test.sh lintian WORK
#   packages_test.sh install WORK README
#   packages_test.sh rpm WORK DESCRIPTION
#   packages_test.sh rpmlint WORK CONFIG
#   packages_test.sh plain-configure WORK SOURCE GENERATOR CXX
#   packages_test.sh packager-flags WORK SOURCE GENERATOR CXX
#   packages_test.sh zip WORK BUILD
#   packages_test.sh msi WORK
#   packages_test.sh man-page PAGE
#   packages_test.sh reproducible WORK REPOSITORY
#   packages_test.sh source-package WORK REPOSITORY
# STATIC is 1 for a statically linked program, 0 for a dynamic one. WORK
# may be relative; REPOSITORY is cloned from where the script is started.
# Exit status 77: the tool the check needs is not installed.
set -euo pipefail
cmake=${CMAKE:-cmake} cpack=${CPACK:-cpack}
mode=$1
shift

# Every file an install holds, below its prefix (/usr in the .deb): $1 is
# "deb" for the .deb, with Debian's own files and, for the static link ($2
# is 1), the lintian override; "plain" for the tarball and `cmake --install`.
expected_files() {
  {
    printf '%s\n' bin/fivesum share/man/man1/fivesum.1.gz
    if [[ $1 == deb ]]; then
      printf '%s\n' share/doc/fivesum/changelog.gz share/doc/fivesum/copyright
      if [[ $2 == 1 ]]; then
        echo share/lintian/overrides/fivesum
      fi
    else
      echo share/doc/fivesum/LICENSE
    fi
  } | LC_ALL=C sort
}

# How the program $1 is linked: "static", or "dynamic" and its hardening,
# one a line.
linkage() {
  local headers
  headers=$(readelf -W -h -l -d --dyn-syms "$1")
  if ! grep -q 'Requesting program interpreter' <<<"$headers"; then
    echo static
    return
  fi
  echo dynamic
  grep -q 'Type: *DYN' <<<"$headers" && echo position-independent
  grep -q 'GNU_RELRO' <<<"$headers" && echo relro
  grep -q 'FLAGS.*BIND_NOW' <<<"$headers" && echo bind-now
  grep -q ' __stack_chk_fail' <<<"$headers" && echo stack-protector
  return 0
}

# linkage's lines for the program a distribution builds.
hardened=$'dynamic\nposition-independent\nrelro\nbind-now\nstack-protector'

# The one file in $1 that matches the pattern $2.
only_file() {
  local found=("$1"/$2)
  if ((${#found[@]} != 1)) || [[ ! -f ${found[0]} ]]; then
    echo "expected one $2 in $1, found: ${found[*]}" >&2
    return 1
  fi
  echo "${found[0]}"
}

# Builds the release, Windows and WASI programs of the source tree $1 and
# packs the first two, and the source too where $1 is a git clone.
build_and_pack() {
  (
    cd "$1"
    for preset in release windows wasi; do
      "$cmake" --preset "$preset" -DBUILD_TESTING=OFF >/dev/null
      "$cmake" --build --preset "$preset" >/dev/null
    done
    # The usual umask, 022: cpack takes the modes of the folders it makes,
    # and of the .deb's outer members, from it.
    umask 022
    for preset in release windows; do
      (cd "build/$preset" && "$cpack" >/dev/null)
    done
    if [[ -e .git ]]; then
      "$cpack" --config build/release/CPackSourceConfig.cmake -B build/source >/dev/null
    fi
  )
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
  "$cmake" --build "$work/build"
  # Without a packager cpack still packs, for this machine only.
  (cd "$work/build" && "$cpack" -B "$work/unsigned")
  only_file "$work/unsigned" '*.deb' >/dev/null
  only_file "$work/unsigned" '*.tar.gz' >/dev/null
  echo "Packing again with the maintainer $packager"
  "$cmake" "$work/build" -DFIVESUM_PACKAGER="$packager"
  "$cmake" --build "$work/build"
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
  if ! diff -u --label expected --label "$(basename "$deb")" <(expected_files deb "$static") \
      <(cd "$work/deb/data/usr" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); then
    status=1
  fi
  if ! diff -u --label expected --label "$(basename "$tarball")" <(expected_files plain) \
      <("$cmake" -E tar tf "$tarball" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort); then
    status=1
  fi
  # The program is linked as asked.
  if [[ $static == 1 ]]; then
    wanted=static
  else
    wanted=$hardened
  fi
  if ! diff -u --label wanted --label "usr/bin/fivesum in $(basename "$deb")" <(echo "$wanted") \
      <(linkage "$work/deb/data/usr/bin/fivesum"); then
    status=1
  fi
  # Compilers' names are nothing the program needs (lintian's
  # binary-has-unneeded-section).
  if readelf -W -S "$work/deb/data/usr/bin/fivesum" | grep -q ' \.comment '; then
    echo "usr/bin/fivesum in $(basename "$deb") has a .comment section" >&2
    status=1
  fi
  # The static program names the C library's source package it holds code
  # of, at the version installed here; the dynamic one depends on it.
  control=$work/deb/control/control
  if [[ $static == 1 ]] && ! command -v dpkg-query >/dev/null; then
    echo "not checked: the .deb's Built-Using, which dpkg-query finds"
  elif [[ $static == 1 ]]; then
    glibc=$(dpkg-query -W -f='glibc (= ${source:Version})' libc6-dev)
    if ! grep -qF "$glibc" <(sed -n 's/^Built-Using: //p' "$control"); then
      echo "the static program's .deb does not declare Built-Using: $glibc" >&2
      status=1
    fi
  elif grep -q '^Built-Using:' "$control" || ! grep -q '^Depends: .*libc6' "$control"; then
    echo "the dynamic program's .deb must depend on libc6 and declare no Built-Using" >&2
    status=1
  fi
  grep -E '^(Package|Version|Architecture|Section|Built-Using|Depends|Description):' "$control"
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
install)
  # The README's install and removal lines, below a prefix with spaces and
  # quotes: the install holds what the packages hold, and the removal, after
  # a cpack in the build folder, leaves nothing of ours. The same for the
  # README's unpacking of the tarball.
  work=$1 readme=$2
  remove=$(sed -n '/# removes what it installed$/{s/^ *//; s/ *# removes.*//; p}' "$readme")
  unpack=$(grep -o '`sudo tar -xzf [^`]*`' "$readme" | tr -d '`' | sed 's/^sudo //')
  if [[ -z $remove || -z $unpack ]]; then
    echo "$readme has no line \"...  # removes what it installed\" or no \`sudo tar -xzf ...\`" >&2
    exit 1
  fi
  echo "$remove"
  echo "$unpack"
  tarball=$(only_file "$work/signed" '*.tar.gz')
  rm -rf "$work/installed" "$work/between"
  status=0
  for way in install tarball; do
    prefix="$work/installed/$way, with spaces and 'quotes'"
    mkdir -p "$prefix"
    if [[ $way == install ]]; then
      "$cmake" --install "$work/build" --strip --prefix "$prefix" >/dev/null
      (cd "$work/build" && "$cpack" -B "$work/between" >/dev/null)
    else
      command=${unpack//\/usr\/local/\"\$prefix\"}
      eval "${command/fivesum-*.tar.gz/\"\$tarball\"}"
    fi
    if ! diff -u --label expected --label "$way in $prefix" <(expected_files plain) \
        <(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); then
      status=1
    fi
    (eval "${remove//\/usr\/local/\"\$prefix\"}") || status=1
    left=$(cd "$prefix" && find . -mindepth 1 \( -type f -o -name '*fivesum*' \))
    if [[ -n $left ]]; then
      printf 'left after the removal of the %s:\n%s\n' "$way" "$left" >&2
      status=1
    fi
  done
  exit $status
  ;;
plain-configure)
  # A distribution's configure, with no preset and nothing asked for, builds
  # the program alone, linked dynamically as a hardened PIE. Asked for the
  # tests without GoogleTest, it says so in one line and goes on; a preset,
  # which requires GoogleTest, stops.
  work=$1 source=$2 generator=$3 cxx=$4
  rm -rf "$work"
  status=0
  "$cmake" -S "$source" -B "$work/plain" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
  "$cmake" --build "$work/plain" >/dev/null
  built=$(cd "$work/plain" && find . -path ./CMakeFiles -prune -o -type f -perm -u+x -print | sed 's|^\./||')
  if [[ $built != fivesum ]]; then
    printf 'a plain build made programs other than fivesum:\n%s\n' "$built" >&2
    status=1
  fi
  if ! diff -u --label wanted --label "a plain build's fivesum" \
      <(echo "$hardened") <(linkage "$work/plain/fivesum"); then
    status=1
  fi
  output=$("$cmake" -S "$source" -B "$work/without-gtest" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
    -DBUILD_TESTING=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON 2>&1) || {
    echo "$output" >&2
    echo "the tests without GoogleTest: the configure failed" >&2
    status=1
  }
  said=$(grep -i googletest <<<"$output" || true)
  echo "$said"
  if [[ $(grep -c . <<<"$said") != 1 ]]; then
    echo "the configure without GoogleTest must say so in one line" >&2
    status=1
  fi
  if (cd "$source" && "$cmake" --preset test -B "$work/preset" -DCMAKE_CXX_COMPILER="$cxx" \
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null 2>&1); then
    echo "the test preset configured without GoogleTest" >&2
    status=1
  fi
  exit $status
  ;;
packager-flags)
  # A packager's hardening flags stay as given, and only the kinds they lack
  # are added. Each row: CXXFLAGS | LDFLAGS | the hardening flags wanted on
  # the compile line | and on the link line.
  work=$1 source=$2 generator=$3 cxx=$4
  rm -rf "$work"
  # Where the compiler fortifies by itself, nothing is added of that kind.
  fortify=-D_FORTIFY_SOURCE=2
  if "$cxx" -O2 -dM -E -x c++ /dev/null | grep -q _FORTIFY_SOURCE; then
    fortify=
  fi
  rows=(
    "| | -fstack-protector-strong $fortify | -Wl,-z,relro -Wl,-z,now"
    "-D_FORTIFY_SOURCE=3 -fstack-protector-all | -Wl,-z,relro | -D_FORTIFY_SOURCE=3 -fstack-protector-all | -Wl,-z,relro -Wl,-z,now"
    "-U_FORTIFY_SOURCE -fno-stack-protector | -Wl,-z,norelro | -U_FORTIFY_SOURCE -fno-stack-protector | -Wl,-z,norelro -Wl,-z,now"
    "| -Wl,-z,lazy | -fstack-protector-strong $fortify | -Wl,-z,lazy -Wl,-z,relro"
  )
  words() { tr ' ' '\n' | grep . | LC_ALL=C sort | tr '\n' ' '; }
  # What is checked is the command lines, which Ninja prints without running
  # them; the build below with Debian's flags is a real one.
  print_only=()
  if [[ $generator == Ninja* ]]; then
    print_only=(-- -n)
  fi
  # Each row's build commands, in a tree of its own, the rows side by side.
  commands_of() { # BUILD CXXFLAGS LDFLAGS
    CXXFLAGS=$2 LDFLAGS=$3 "$cmake" -S "$source" -B "$1" -G "$generator" \
      -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release >/dev/null
    "$cmake" --build "$1" --verbose "${print_only[@]}" >"$1/commands"
  }
  row=0 jobs=()
  for line in "${rows[@]}"; do
    IFS='|' read -r cxxflags ldflags _ <<<"$line"
    row=$((row + 1))
    commands_of "$work/$row" "$cxxflags" "$ldflags" &
    jobs+=($!)
  done
  status=0 row=0
  for line in "${rows[@]}"; do
    IFS='|' read -r cxxflags ldflags compile_wanted link_wanted <<<"$line"
    row=$((row + 1))
    if ! wait "${jobs[row - 1]}"; then
      echo "CXXFLAGS=\"$cxxflags\" LDFLAGS=\"$ldflags\": the configure or build failed" >&2
      status=1
      continue
    fi
    commands=$(<"$work/$row/commands")
    compile=$(grep -E -- ' -c [^ ]*src/main\.cpp' <<<"$commands")
    link=$(grep -E -- ' -o fivesum( |$)' <<<"$commands")
    compile_got=$(grep -oE -- '-[DU]_FORTIFY_SOURCE(=[0-9])?|-f(no-)?stack-protector[a-z-]*' <<<"$compile" | words)
    link_got=$(grep -oE -- '-Wl,[^ ]*(relro|now|lazy)[^ ]*' <<<"$link" | words)
    echo "CXXFLAGS=\"$cxxflags\" LDFLAGS=\"$ldflags\": compiled with $compile_got, linked with $link_got"
    if [[ $compile_got != "$(words <<<"$compile_wanted")" || $link_got != "$(words <<<"$link_wanted")" ]]; then
      echo "  wanted $(words <<<"$compile_wanted") and $(words <<<"$link_wanted")" >&2
      status=1
    fi
  done
  # Debian's default flags, as its packages are built (with CPPFLAGS in
  # CXXFLAGS, as CMake reads no CPPFLAGS): the program has every kind.
  if command -v dpkg-buildflags >/dev/null; then
    build="$work/dpkg-buildflags"
    CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
      LDFLAGS=$(dpkg-buildflags --get LDFLAGS) "$cmake" -S "$source" -B "$build" -G "$generator" \
      -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=None >/dev/null
    "$cmake" --build "$build" >/dev/null
    echo "dpkg-buildflags' defaults: $(linkage "$build/fivesum" | tr '\n' ' ')"
    if ! diff -u --label wanted --label "fivesum built with dpkg-buildflags' defaults" \
        <(echo "$hardened") <(linkage "$build/fivesum"); then
      status=1
    fi
  else
    echo "not checked: dpkg-buildflags' defaults (Debian: apt-get install dpkg-dev)"
  fi
  exit $status
  ;;
zip)
  # The zip of the Windows build BUILD holds the program, the licence and a
  # read-me in CR LF for Notepad, and the manual as a web page.
  work=$1 build=$2
  rm -rf "$work"
  (cd "$build" && umask 022 && "$cpack" -B "$work" >/dev/null)
  zip=$(only_file "$work" '*.zip')
  mkdir "$work/unpacked"
  (cd "$work/unpacked" && "$cmake" -E tar xf "$zip")
  folder=$(only_file "$work/unpacked" '*/fivesum.exe')
  folder=${folder%/fivesum.exe}
  status=0
  if ! diff -u --label expected --label "$(basename "$zip")" \
      <(printf '%s\n' LICENSE.txt README.txt fivesum.exe fivesum.html) \
      <(cd "$folder" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); then
    status=1
  fi
  for text in README.txt LICENSE.txt; do
    if [[ ! -s $folder/$text ]] || grep -qv $'\r$' "$folder/$text"; then
      echo "$text has a line that does not end in CR LF" >&2
      status=1
    fi
  done
  # The Windows manual, not the Unix one.
  if ! grep -q 'for Windows' "$folder/fivesum.html" || grep -q 'SIGTTOU' "$folder/fivesum.html"; then
    echo "fivesum.html is not the Windows manual" >&2
    status=1
  fi
  exit $status
  ;;
rpm)
  # The RPM: its files with their modes and the licence marked as such, no
  # folder but its own, its licence, description and change log; installed
  # into an empty root it runs, and its removal leaves nothing of ours.
  work=$(realpath -m -- "$1") description=$2
  require rpmbuild rpm "the RPM"
  package=$(only_file "$work/signed" '*.rpm')
  status=0
  if ! diff -u --label expected --label "$(basename "$package")" <(
    printf '%s\n' '-rwxr-xr-x  root /usr/bin/fivesum' 'drwxr-xr-x  root /usr/share/licenses/fivesum' \
      '-rw-r--r-- l root /usr/share/licenses/fivesum/LICENSE' '-rw-r--r-- d root /usr/share/man/man1/fivesum.1.gz'
  ) <(rpm -qp --qf '[%{FILEMODES:perms} %{FILEFLAGS:fflags} %{FILEUSERNAME} %{FILENAMES}\n]' "$package"); then
    status=1
  fi
  rpm -qp --qf 'License: %{LICENSE}\nPackager: %{PACKAGER}\nBuild host: %{BUILDHOST}\n' "$package"
  if [[ $(rpm -qp --qf '%{LICENSE}' "$package") != MIT ]]; then
    echo "the RPM's licence is not MIT" >&2
    status=1
  fi
  # Two builds on one machine cannot show its name in their bytes.
  if [[ $(rpm -qp --qf '%{BUILDHOST}' "$package") == "$(uname -n)" ]]; then
    echo "the RPM names the machine it was built on" >&2
    status=1
  fi
  if ! diff -u --label "$description" --label "the RPM's description" "$description" \
      <(rpm -qp --qf '%{DESCRIPTION}\n' "$package"); then
    status=1
  fi
  version=$(rpm -qp --qf '%{VERSION}-%{RELEASE}' "$package")
  entry=$(rpm -qp --changelog "$package" | head -n 1)
  if [[ $entry != "* "*" - $version" ]]; then
    echo "the RPM's change log starts with \"$entry\", not with version $version" >&2
    status=1
  fi
  if ! (cd "$(dirname "$package")" && sha256sum --check --quiet "$(basename "$package").sha256"); then
    echo "$(basename "$package") has no .sha256 beside it that it matches" >&2
    status=1
  fi
  # rpm changes root to install; a user who is not root does so in a user
  # namespace of their own.
  as_root=()
  if ((EUID != 0)); then
    as_root=(unshare --map-root-user)
  fi
  root="$work/rpm-root" database=/var/lib/rpm
  rm -rf "$root" && mkdir "$root"
  "${as_root[@]}" rpm --root "$root" --dbpath "$database" --initdb
  "${as_root[@]}" rpm --root "$root" --dbpath "$database" -i --nodeps "$package"
  line=$(echo 1 2 3 4 5 | "$root/usr/bin/fivesum")
  echo "the installed program printed: $line"
  if [[ $line != '3+,-4.39557' ]]; then
    status=1
  fi
  "${as_root[@]}" rpm --root "$root" --dbpath "$database" -e fivesum
  left=$(cd "$root" && find . -mindepth 1 -path ".$database" -prune -o \( -type f -o -name '*fivesum*' \) -print)
  if [[ -n $left ]]; then
    printf 'left after rpm -e:\n%s\n' "$left" >&2
    status=1
  fi
  exit $status
  ;;
rpmlint)
  # Only what no unsigned package built outside Fedora avoids is filtered,
  # each with its reason in CONFIG.
  work=$1 config=$2
  require rpmbuild rpm "the RPM"
  require rpmlint rpmlint "the RPM"
  status=0
  output=$(rpmlint -c "$config" "$(only_file "$work/signed" '*.rpm')") || status=$?
  echo "$output"
  grep -q ' 0 errors, 0 warnings' <<<"$output" && ((status == 0))
  ;;
msi)
  # The installer that the zip check's cpack made in WORK, under Wine in a
  # prefix of its own: it installs the zip's files in Program Files\fivesum,
  # where a command window in another folder finds the program by name, and
  # its removal takes the files, the folder, the uninstall entry and the
  # PATH entry away again.
  work=$(realpath -m -- "$1")
  require wine wine "the MSI"
  for tool in wixl msibuild faketime; do
    require $tool "wixl msitools faketime" "the MSI"
  done
  package=$(only_file "$work" '*.msi')
  name=$(basename "$package")
  status=0
  if ! (cd "$work" && sha256sum --check --quiet "$name.sha256"); then
    echo "$name has no .sha256 beside it that it matches" >&2
    status=1
  fi
  export WINEPREFIX="$work/msi-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  rm -rf "$WINEPREFIX"
  wine wineboot -i >/dev/null 2>&1
  trap 'wineserver -k' EXIT
  drive=$WINEPREFIX/drive_c folder="$WINEPREFIX/drive_c/Program Files/fivesum"
  cp "$package" "$drive/"
  printf '1 2 3 4 5\r\n' >"$drive/readings.txt"
  system_path() {
    wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH |
      tr -d '\r' | sed -n 's/^ *PATH *REG_[A-Z_]* *//p'
  }
  uninstall_entries() {
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | tr -d '\r' |
      grep -c 'DisplayName.*fivesum' || true
  }
  # The first line that cmd in C:\windows prints for the command $1.
  found_by_name() {
    wine cmd /c "cd /d C:\\windows && $1 < C:\\readings.txt" 2>/dev/null | tr -d '\r' | head -n 1
  }
  path_before=$(system_path)
  wine msiexec /i "C:\\$name" /qn
  # The zip's files, byte for byte.
  zip_folder=$(only_file "$work/unpacked" '*/fivesum.exe')
  if ! diff -r "${zip_folder%/fivesum.exe}" "$folder"; then
    echo "the MSI did not install the zip's files in Program Files\\fivesum" >&2
    status=1
  fi
  echo "PATH after the install: $(system_path)"
  installed='C:\Program Files\fivesum\'
  if [[ $(system_path) != "$path_before;$installed" ]]; then
    echo "the install did not add its folder at the end of the system's PATH" >&2
    status=1
  fi
  if [[ $(uninstall_entries) != 1 ]]; then
    echo "the install made no uninstall entry named fivesum" >&2
    status=1
  fi
  for command in fivesum.exe fivesum; do
    line=$(found_by_name $command)
    echo "$command in C:\\windows printed: $line"
    if [[ $line != '3+,-4.39557' ]]; then
      status=1
    fi
  done
  wine msiexec /x "C:\\$name" /qn
  if [[ -e $folder ]]; then
    printf 'left after the removal:\n%s\n' "$(find "$folder")" >&2
    status=1
  fi
  # Wine's installer leaves the separator it added (an empty entry, which
  # no search takes), not the folder.
  path_after=$(system_path)
  echo "PATH after the removal: $path_after"
  if [[ ${path_after%;} != "$path_before" ]]; then
    echo "the removal did not take its folder off the system's PATH" >&2
    status=1
  fi
  if [[ $(uninstall_entries) != 0 ]]; then
    echo "the removal left its uninstall entry" >&2
    status=1
  fi
  if [[ -n $(found_by_name fivesum) ]]; then
    echo "after the removal cmd still finds fivesum" >&2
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
reproducible)
  # Two clones at different paths, built one after the other, so at
  # different times, the second in another time zone and under another
  # umask; and the first's source package, unpacked elsewhere. With no
  # SOURCE_DATE_EPOCH set, all three must give the same bytes for every
  # artefact of their release and Windows builds, and the clones the same
  # source package.
  work=$(realpath -m -- "$1") repository=$2
  unset SOURCE_DATE_EPOCH
  rm -rf "$work"
  first="$work/first/fivesum" second="$work/second, elsewhere/fivesum"
  git clone -q "$repository" "$first"
  build_and_pack "$first"
  (umask 077 && export TZ=JST-9 && git clone -q "$repository" "$second" && build_and_pack "$second")
  mkdir "$work/unpacked"
  (cd "$work/unpacked" && "$cmake" -E tar xf "$(only_file "$first/build/source" '*.tar.gz')")
  unpacked=$(only_file "$work/unpacked" '*/CMakeLists.txt')
  unpacked=${unpacked%/CMakeLists.txt}
  build_and_pack "$unpacked"
  status=0
  artefacts=$(cd "$first/build" && ls release/fivesum release/*.deb* release/*.rpm* release/*.tar.gz* \
    windows/fivesum.exe windows/*.zip* windows/*.msi* wasi/fivesum.wasm source/*.tar.gz*)
  for artefact in $artefacts; do
    for other in "$second" "$unpacked"; do
      if [[ $other == "$unpacked" && $artefact == source/* ]]; then
        continue
      fi
      if [[ $other == "$second" && $artefact == *.rpm* ]]; then
        echo "not made:   $artefact in ${other#"$work/"}, whose path has a space"
        continue
      fi
      if cmp -s "$first/build/$artefact" "$other/build/$artefact"; then
        echo "same bytes: $artefact in ${other#"$work/"}"
      else
        echo "DIFFERENT:  $artefact in ${other#"$work/"}"
        status=1
      fi
    done
  done
  exit $status
  ;;
source-package)
  # The source package of a fresh clone: under 1 MiB, in one folder named
  # with the version, the files git tracks with git's modes and the time
  # recorded for the builds from it, nothing else; and where it unpacks,
  # every test passes.
  work=$(realpath -m -- "$1") repository=$2
  rm -rf "$work"
  git clone -q "$repository" "$work/clone"
  (cd "$work/clone" && "$cmake" --preset release >/dev/null &&
    "$cpack" --config build/release/CPackSourceConfig.cmake -B "$work/package" >/dev/null)
  package=$(only_file "$work/package" '*.tar.gz')
  folder=$(basename "$package" .tar.gz)
  size=$(stat -c %s "$package")
  echo "$(basename "$package"): $size bytes"
  if ((size >= 1024 * 1024)); then
    echo "the source package is 1 MiB or more" >&2
    exit 1
  fi
  if ! diff -u --label "git's index" --label "$(basename "$package")" \
      <({ git -C "$work/clone" ls-files --stage |
          sed -E "s|^100755 [^\t]*\t|-rwxr-xr-x $folder/|; s|^100644 [^\t]*\t|-rw-r--r-- $folder/|"
        echo "-rw-r--r-- $folder/packaging/source-date-epoch"; } | LC_ALL=C sort) \
      <(tar tvzf "$package" | grep -v '^d' | awk '{ print $1, $6 }' | LC_ALL=C sort); then
    exit 1
  fi
  mkdir "$work/unpacked"
  (cd "$work/unpacked" && "$cmake" -E tar xf "$package")
  cd "$work/unpacked/$folder"
  "$cmake" --workflow --preset test
  ;;
*)
  echo "unknown mode $mode" >&2
  exit 2
  ;;
esac

#!/usr/bin/env bash
# The driver package script on stand-in libraries: the same inputs give the same archive bytes
# whatever the inputs' times and modes, the archive holds the four entries with the libraries
# unchanged, a name with XML's special characters stays well-formed, and a missing library leaves
# no archive behind. Arguments: cmake DriverPackage.cmake 7zz
set -uo pipefail
cmake=$1 script=$2 sevenzip=$3
work=$(mktemp -d -t driver-package-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # description, command...
  local what=$1; shift
  "$@" >/dev/null 2>&1 || { echo "FAILED: $what" >&2; failures=$((failures + 1)); }
}
pack() {  # name, x86 library, x64 library, driver name -> $work/<name>.zip
  "$cmake" "-DX86_DLL=$2" "-DX64_DLL=$3" -DVERSION=1.2.3 "-DDRIVER_NAME=$4" "-DSTAGE=$work/stage-$1" \
    "-DOUTPUT=$work/$1.zip" "-DSEVENZIP=$sevenzip" -P "$script"
}
head -c 70000 /dev/urandom >"$work/x86.dll"
head -c 90000 /dev/urandom >"$work/x64.dll"
name='Терминалы сбора данных'

check "first package made" pack first "$work/x86.dll" "$work/x64.dll" "$name"
# New times (past the two-second step of the archive's time stamps) and another mode.
sleep 2
touch "$work/x86.dll" "$work/x64.dll"
chmod 600 "$work/x86.dll"
check "second package made" pack second "$work/x86.dll" "$work/x64.dll" "$name"
check "the same inputs give the same bytes" cmp "$work/first.zip" "$work/second.zip"

mkdir "$work/out"
"$sevenzip" x -y -o"$work/out" "$work/first.zip" >/dev/null 2>&1
check "the archive holds exactly the four entries" \
  test "$(ls "$work/out" | LC_ALL=C sort | tr '\n' ' ')" = "INFO.XML MANIFEST.XML Terminals_x64.dll Terminals_x86.dll "
check "the 32-bit library unchanged" cmp "$work/x86.dll" "$work/out/Terminals_x86.dll"
check "the 64-bit library unchanged" cmp "$work/x64.dll" "$work/out/Terminals_x64.dll"
check "INFO.XML carries the given name and version" \
  test "$(xmllint --xpath 'concat(string(/drivers/component/@name), "|", string(/drivers/component/@version))' "$work/out/INFO.XML")" = "$name|1.2.3"

odd='Терминалы & <сканеры> "ТСД"'
check "a name with XML's special characters packed" pack odd "$work/x86.dll" "$work/x64.dll" "$odd"
mkdir "$work/odd"
"$sevenzip" x -y -o"$work/odd" "$work/odd.zip" INFO.XML >/dev/null 2>&1
check "and read back as given" test "$(xmllint --xpath 'string(/drivers/component/@name)' "$work/odd/INFO.XML")" = "$odd"

check "a missing library fails" bash -c "! $(printf '%q ' "$cmake") -DX86_DLL=$work/none.dll -DX64_DLL=$work/x64.dll \
  -DVERSION=1 -DDRIVER_NAME=x -DSTAGE=$work/stage-missing -DOUTPUT=$work/missing.zip -DSEVENZIP=$sevenzip -P $script"
check "and leaves no archive" test ! -e "$work/missing.zip" -a ! -e "$work/missing.zip.partial"

if [ "$failures" -ne 0 ]; then echo "driver_package_test: $failures check(s) failed" >&2; exit 1; fi
echo "driver_package_test: all checks passed"

#!/usr/bin/env bash
# The installer in a fresh Wine prefix of its own, run silently as administrators deploy it:
#   1. installs into the default folder: files, class and ProgID keys, uninstall entry; the
#      component is created through COM from the installed library;
#   2. while the accounting host holds the component, an update and a removal stop with an error
#      and change nothing;
#   3. the uninstaller removes its files and every key of the component, keeps config.ini, logs;
#   4. an installer whose library cannot register stops with an error and registers nothing;
#   5. installs over a folder that has its own config.ini without touching it;
#   6. removing that installation leaves alone a registration made later from another folder.
# Arguments: setup.exe create_component.exe files-folder config.ini makensis installer.nsi version
#            arch (the installer's: x86 or amd64)
set -euo pipefail
setup=$1 create_component=$2 files=$3 sample_ini=$4 makensis=$5 nsi=$6 version=$7 arch=$8
wine=${WINE_CMD:-wine}
[ -n "${DISPLAY:-}" ] || { echo "installer_test: no Wine environment; run it through scripts/test" >&2; exit 2; }

work=$(mktemp -d -t installer-test.XXXXXX)
export WINEPREFIX=$work/prefix
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
check() {  # description, command...
  local what=$1; shift
  "$@" || fail "$what"
}
run() { "$wine" "$@" </dev/null 2>/dev/null; }
# Waits until every program of the prefix has ended and the registry is on disk.
settle() { wineserver -w; }
reg_default() {  # key -> its default value, empty when the key is missing
  run reg query "$1" /ve ${reg_view:+"$reg_view"} | tr -d '\r' | LC_ALL=C sed -n 's/^ *(.*) *REG_SZ *//p' | head -n1
}
component_key_lines() {  # lines of the prefix's registry that name either class of the library or its ProgID
  settle
  cat "$WINEPREFIX"/system.reg "$WINEPREFIX"/user.reg |
    grep -c -i -e '7A0A761D-5F2A-45F6-8234-0372CF2D3B52' -e "${driver_clsid:1:36}" -e 'AddIn\.Terminals' || true
}
clsid='{7A0A761D-5F2A-45F6-8234-0372CF2D3B52}'
driver_clsid='{8F017F4F-F836-43B5-8CD0-0D0B7033BFAE}'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TerminalExchange'

echo "installer_test: fresh prefix"
run wineboot -i
settle

# Where the installer puts its files and keys depends on its architecture and the prefix's: a
# 32-bit installer on 64-bit Windows goes to "Program Files (x86)" and the 32-bit registry view.
prefix_arch=$(sed -n 's/^#arch=//p' "$WINEPREFIX/system.reg" | head -n1)
case $arch/$prefix_arch in
  x86/win64) program_files='Program Files (x86)' reg_view=/reg:32 ;;
  x86/win32 | amd64/win64) program_files='Program Files' reg_view= ;;
  *) echo "installer_test: a $arch installer cannot run in a ${prefix_arch:-unknown} prefix" >&2; exit 1 ;;
esac
echo "installer_test: $arch installer, $prefix_arch prefix"

# --- 1. Silent installation into the default folder ---------------------------------------------
drive_c=$WINEPREFIX/drive_c
default_dir="$drive_c/$program_files/TerminalExchange"
default_win="C:\\$program_files\\TerminalExchange"
set +e; run "$setup" /S; rc=$?; set -e
settle
check "silent installation exits with 0 (got $rc)" [ "$rc" -eq 0 ]
for f in Kestrel.exe Terminals.dll; do
  check "$f installed unchanged" cmp -s "$files/$f" "$default_dir/$f"
done
check "config.ini installed from the commented sample" cmp -s "$sample_ini" "$default_dir/config.ini"
check "uninstaller installed" test -f "$default_dir/Uninstall.exe"
check "class registered with a library path" [ -n "$(reg_default "HKCR\\CLSID\\$clsid\\InprocServer32")" ]
check "class description" [ "$(reg_default "HKCR\\CLSID\\$clsid")" = "V7 AddIn 2.0" ]
check "class names its ProgID" [ "$(reg_default "HKCR\\CLSID\\$clsid\\ProgID")" = "AddIn.Terminals" ]
check "ProgID names the class" [ "$(reg_default 'HKCR\AddIn.Terminals\Clsid')" = "$clsid" ]
check "driver class registered with the same library" \
  [ "$(reg_default "HKCR\\CLSID\\$driver_clsid\\InprocServer32")" = "$(reg_default "HKCR\\CLSID\\$clsid\\InprocServer32")" ]
check "driver class names its ProgID" [ "$(reg_default "HKCR\\CLSID\\$driver_clsid\\ProgID")" = "AddIn.TerminalsDriver" ]
check "driver ProgID names its class" [ "$(reg_default 'HKCR\AddIn.TerminalsDriver\Clsid')" = "$driver_clsid" ]
check "uninstall entry with the version" \
  bash -c "'$wine' reg query '$uninstall_key' /v DisplayVersion $reg_view 2>/dev/null | grep -q '$version'"
check "component created through COM, registered to and loaded from the installed library" \
  run "$create_component" "$default_win"
check "component keys are in the registry file" [ "$(component_key_lines)" -gt 0 ]

# --- 2. The component in use --------------------------------------------------------------------
"$wine" "$create_component" "$default_win" 20 >"$work/hold.out" 2>/dev/null </dev/null &
holder=$!
for _ in $(seq 1 60); do grep -q holding "$work/hold.out" && break; sleep 1; done
check "the component is held by a running program" grep -q holding "$work/hold.out"
echo "old program" >"$default_dir/Kestrel.exe"
cp "$default_dir/Kestrel.exe" "$work/old.exe"
set +e; run "$setup" /S; rc=$?; set -e
check "an update while the component is in use exits with 2 (got $rc)" [ "$rc" -eq 2 ]
# The uninstaller goes on in a copy of itself, so its verdict is what it leaves behind.
run "$default_win\\Uninstall.exe" /S || true
wait "$holder" || true
settle
check "nothing written while in use" cmp -s "$work/old.exe" "$default_dir/Kestrel.exe"
check "nothing removed while in use" test -f "$default_dir/Terminals.dll" -a -f "$default_dir/Uninstall.exe"
check "the registration kept while in use" run "$create_component" "$default_win"

# --- 3. Silent removal -----------------------------------------------------------------------------
printf '; changed by the administrator\r\n' >>"$default_dir/config.ini"
cp "$default_dir/config.ini" "$work/config.before"
printf '12.16 10:00:00: a line\r\n' >"$default_dir/exelog.txt"
[ -f "$default_dir/log.txt" ] || printf 'a line\r\n' >"$default_dir/log.txt"
run "$default_win\\Uninstall.exe" /S || true
settle  # the uninstaller runs on from a copy of itself; wait for it
check "0 registry lines of the component remain after removal (got $(component_key_lines))" \
  [ "$(component_key_lines)" -eq 0 ]
for f in Kestrel.exe Terminals.dll Uninstall.exe; do
  check "$f removed" test ! -e "$default_dir/$f"
done
check "config.ini kept as the administrator left it" cmp -s "$work/config.before" "$default_dir/config.ini"
check "logs kept" test -f "$default_dir/exelog.txt" -a -f "$default_dir/log.txt"
check "uninstall entry removed" bash -c "! '$wine' reg query '$uninstall_key' $reg_view >/dev/null 2>&1"

# --- 4. A library that cannot register stops the installation -------------------------------------
mkdir -p "$work/broken"
cp "$files/Kestrel.exe" "$work/broken/"
echo "not a library" >"$work/broken/Terminals.dll"
"$makensis" -V1 -INPUTCHARSET UTF8 "-DFILES_DIR=$work/broken" "-DCONFIG_INI=$sample_ini" \
  "-DVERSION=$version" "-DOUTFILE=$work/broken-setup.exe" "-DARCH=$arch" "-DPRODUCT_NAME=Test" \
  "-DCOMPANY=Test" -DFOLDER_NAME=TerminalExchange "$nsi" >/dev/null
set +e; run "$work/broken-setup.exe" /S '/D=C:\Broken'; rc=$?; set -e
settle
check "installation with a failed registration exits with 2 (got $rc)" [ "$rc" -eq 2 ]
check "a failed registration leaves no key of the component" [ "$(component_key_lines)" -eq 0 ]

# --- 5. Installation over a folder with its own config.ini ---------------------------------------
own_dir="$drive_c/ТСД/Обмен"
mkdir -p "$own_dir"
printf '[paths]\r\ntsd=\\Своя папка\\\r\n' | iconv -f UTF-8 -t CP1251 >"$own_dir/config.ini"
cp "$own_dir/config.ini" "$work/own.ini"
echo "old program" >"$own_dir/Kestrel.exe"
set +e; run "$setup" /S '/D=C:\ТСД\Обмен'; rc=$?; set -e
settle
check "installation over an existing folder exits with 0 (got $rc)" [ "$rc" -eq 0 ]
check "its config.ini untouched" cmp -s "$work/own.ini" "$own_dir/config.ini"
check "the old program replaced" cmp -s "$files/Kestrel.exe" "$own_dir/Kestrel.exe"
check "component created through COM from that folder" run "$create_component" 'C:\ТСД\Обмен'

# --- 6. Removal while a copy elsewhere holds the registration ---------------------------------------
mkdir -p "$drive_c/Manual"
cp "$files/Terminals.dll" "$drive_c/Manual/"
check "a copy registered by hand" run regsvr32 /s 'C:\Manual\Terminals.dll'
run 'C:\ТСД\Обмен\Uninstall.exe' /S || true
settle
check "the installed programs removed" test ! -e "$own_dir/Terminals.dll" -a ! -e "$own_dir/Kestrel.exe"
check "the copy's registration left alone" run "$create_component" 'C:\Manual'

if [ "$failures" -ne 0 ]; then
  echo "installer_test: $failures check(s) failed" >&2
  exit 1
fi
echo "installer_test: all checks passed"

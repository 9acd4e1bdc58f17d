#!/usr/bin/env bash
# The 32-bit installer in a fresh Wine prefix of its own, of 32-bit or of 64-bit Windows, run
# silently as administrators deploy it:
#   1. installs into the default folder: files (on 64-bit Windows also x64\Terminals.dll), class
#      and ProgID keys in the registry view of each library's bitness, the exchange folder value,
#      the uninstall entry; both classes are created through COM from the installed library of
#      each bitness;
#   2. while the accounting host holds the component, an update and a removal stop with an error
#      and change nothing;
#   3. the uninstaller removes its files, every key of the component and the exchange folder
#      value, and keeps config.ini and the logs;
#   4. an installer whose library (of either bitness) cannot register stops with an error and
#      leaves no library registered;
#   5. installs over a folder that has its own config.ini without touching it;
#   6. removing that installation leaves alone registrations made later from another folder and
#      an exchange folder value that names another folder.
# The rights it sets are read from its icacls commands (a recorder takes icacls.exe's place): the
# installed folder writable by users for the data, every program file in it and every other folder
# holding programs (x64) read and run only.
# Arguments: windows (win32 or win64) setup.exe create_component.exe create_component64.exe
#            files-folder x64-Terminals.dll TerminalsDriver.zip config.ini makensis installer.nsi
#            version record_command.exe
set -euo pipefail
windows=$1 setup=$2 create32=$3 create64=$4 files=$5 x64_dll=$6 driver_zip=$7 sample_ini=$8
control_host=$(dirname "$x64_dll")/ControlHost32.exe  # the 64-bit twin's helper lies beside it
makensis=$9 nsi=${10} version=${11} recorder=${12}
[ -n "${DISPLAY:-}" ] || { echo "installer_test: no Wine environment; run it through scripts/test" >&2; exit 2; }

work=$(mktemp -d -t installer-test.XXXXXX)
export WINEPREFIX=$work/prefix WINEARCH=$windows
# A prefix of 64-bit Windows is made and served by the 64-bit loader; it starts 32-bit programs
# in the 32-bit part of the prefix.
case $windows in
  win32) wine=wine ;;
  win64) wine=/usr/lib/wine/wine64 ;;
  *) echo "installer_test: windows must be win32 or win64, not $windows" >&2; exit 2 ;;
esac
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
# reg.exe writes in the console's OEM code page (866 under the Russian locale).
reg_out() { run reg query "$@" | iconv -f CP866 -t UTF-8 | tr -d '\r'; }
reg_default() {  # key, view (/reg:32, /reg:64 or empty) -> its default value, empty when missing
  reg_out "$1" /ve ${2:+"$2"} | LC_ALL=C sed -n 's/^ *(.*) *REG_SZ *//p' | head -n1
}
reg_value() {  # key, value name, view -> the value, empty when missing
  reg_out "$1" /v "$2" ${3:+"$3"} | sed -n "s/^ *$2 *REG_SZ *//p" | head -n1
}
component_key_lines() {  # lines of the prefix's registry (all views) that name either class or ProgID
  settle
  cat "$WINEPREFIX"/system.reg "$WINEPREFIX"/user.reg |
    grep -c -i -e '7A0A761D-5F2A-45F6-8234-0372CF2D3B52' -e "${driver_clsid:1:36}" -e 'AddIn\.Terminals' || true
}
clsid='{7A0A761D-5F2A-45F6-8234-0372CF2D3B52}'
driver_clsid='{8F017F4F-F836-43B5-8CD0-0D0B7033BFAE}'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TerminalExchange'
exchange_key='HKLM\SOFTWARE\TerminalExchange'

echo "installer_test: fresh prefix of $windows Windows"
run wineboot -i
settle
prefix_arch=$(sed -n 's/^#arch=//p' "$WINEPREFIX/system.reg" | head -n1)
[ "$prefix_arch" = "$windows" ] || { echo "installer_test: wineboot made a ${prefix_arch:-unknown} prefix" >&2; exit 1; }
# The 32-bit installer's $SYSDIR: the 32-bit system folder. The recorder answers for icacls.exe
# there; Wine takes the file in place of its own tool.
if [ "$windows" = win64 ]; then sysdir=$WINEPREFIX/drive_c/windows/syswow64; else sysdir=$WINEPREFIX/drive_c/windows/system32; fi
cp "$recorder" "$sysdir/icacls.exe"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}icacls.exe=n"
rights_log=$sysdir/icacls.log

# On 64-bit Windows this 32-bit installer goes to "Program Files (x86)"; each library is
# registered in the view of its bitness, and a tool of that bitness creates its classes. The rows:
# view, folder of the library below the installed folder, the tool, the system's regsvr32 of that
# bitness, the shipped library.
if [ "$windows" = win64 ]; then
  program_files='Program Files (x86)' view32=/reg:32
  libraries=("/reg:32||$create32|C:\\windows\\syswow64\\regsvr32.exe|$files/Terminals.dll"
             "/reg:64|\\x64|$create64|C:\\windows\\system32\\regsvr32.exe|$x64_dll")
else
  program_files='Program Files' view32=
  libraries=("||$create32|C:\\windows\\system32\\regsvr32.exe|$files/Terminals.dll")
fi

# A ProgID's key is one for both views (only the class keys have a 32-bit copy), so it is read
# without a view.
check_registration() {  # view: the class keys of both classes in that view
  local view=$1 library
  library=$(reg_default "HKCR\\CLSID\\$clsid\\InprocServer32" "$view")
  check "class registered with a library path ($view)" [ -n "$library" ]
  check "class description ($view)" [ "$(reg_default "HKCR\\CLSID\\$clsid" "$view")" = "V7 AddIn 2.0" ]
  check "class names its ProgID ($view)" [ "$(reg_default "HKCR\\CLSID\\$clsid\\ProgID" "$view")" = "AddIn.Terminals" ]
  check "ProgID names the class" [ "$(reg_default 'HKCR\AddIn.Terminals\Clsid')" = "$clsid" ]
  check "driver class registered with the same library ($view)" \
    [ "$(reg_default "HKCR\\CLSID\\$driver_clsid\\InprocServer32" "$view")" = "$library" ]
  check "driver class names its ProgID ($view)" \
    [ "$(reg_default "HKCR\\CLSID\\$driver_clsid\\ProgID" "$view")" = "AddIn.TerminalsDriver" ]
  check "driver ProgID names its class" [ "$(reg_default 'HKCR\AddIn.TerminalsDriver\Clsid')" = "$driver_clsid" ]
}
create_all() {  # folder (Windows path), what: both classes of each bitness's library there
  local row view sub tool
  for row in "${libraries[@]}"; do
    IFS='|' read -r view sub tool _ <<<"$row"
    check "$2: both classes created through COM from $1$sub ($view)" run "$tool" "$1$sub"
  done
}
# What the installer puts into its folder, below the folder.
shipped=(Kestrel.exe Terminals.dll TerminalsDriver.zip Uninstall.exe)
[ "$windows" = win64 ] && shipped+=(x64/Terminals.dll x64/ControlHost32.exe)
installed_files_are() {  # folder (Linux path): the shipped files, and x64\ only on 64-bit Windows
  local dir=$1 f
  for f in Kestrel.exe Terminals.dll; do check "$f installed unchanged" cmp -s "$files/$f" "$dir/$f"; done
  check "TerminalsDriver.zip installed unchanged" cmp -s "$driver_zip" "$dir/TerminalsDriver.zip"
  if [ "$windows" = win64 ]; then
    check "x64\\Terminals.dll installed unchanged" cmp -s "$x64_dll" "$dir/x64/Terminals.dll"
    check "x64\\ControlHost32.exe installed unchanged" cmp -s "$control_host" "$dir/x64/ControlHost32.exe"
  else
    check "no x64 folder on 32-bit Windows" test ! -e "$dir/x64"
  fi
}

# --- 1. Silent installation into the default folder ---------------------------------------------
drive_c=$WINEPREFIX/drive_c
default_dir="$drive_c/$program_files/TerminalExchange"
default_win="C:\\$program_files\\TerminalExchange"
set +e; run "$setup" /S; rc=$?; set -e
settle
check "silent installation exits with 0 (got $rc)" [ "$rc" -eq 0 ]
installed_files_are "$default_dir"
check "config.ini installed from the commented sample" cmp -s "$sample_ini" "$default_dir/config.ini"
check "uninstaller installed" test -f "$default_dir/Uninstall.exe"
# The Start menu's shortcut opens the operator window: Kestrel.exe with /manual runs no job.
shortcut=$(find "$drive_c" -iname '*.lnk' -ipath '*start menu*' 2>/dev/null | head -n1)
check "a Start menu shortcut (${shortcut:-none})" [ -n "$shortcut" ]
check "the shortcut starts Kestrel.exe with /manual" grep -qaP '/\x00?m\x00?a\x00?n\x00?u\x00?a\x00?l' "${shortcut:-/nonexistent}"
for row in "${libraries[@]}"; do check_registration "${row%%|*}"; done
if [ "$windows" = win64 ]; then
  check "the two views name different libraries" [ "$(reg_default "HKCR\\CLSID\\$clsid\\InprocServer32" /reg:32)" != \
    "$(reg_default "HKCR\\CLSID\\$clsid\\InprocServer32" /reg:64)" ]
  check "the exchange folder is not in the 64-bit view" [ -z "$(reg_value "$exchange_key" ExchangeFolder /reg:64)" ]
fi
check "the exchange folder names the installed folder ($(reg_value "$exchange_key" ExchangeFolder "$view32"))" \
  [ "$(reg_value "$exchange_key" ExchangeFolder "$view32")" = "$default_win\\" ]
check "uninstall entry with the version" [ "$(reg_value "$uninstall_key" DisplayVersion "$view32")" = "$version" ]
create_all "$default_win" "installed"
check "component keys are in the registry file" [ "$(component_key_lines)" -gt 0 ]

# --- 1c. The rights: data writable, programs and their folders read and run only ---------------
users='*S-1-5-32-545'
rights_of() {  # Windows path -> the arguments of each icacls command on exactly that path
  local line path="\"$1\" "
  while IFS= read -r line; do
    line=${line%$'\r'}
    case $line in *"$path"*) printf '%s\n' "${line#*"$path"}" ;; esac
  done <"$rights_log"
}
check "the installer set rights (icacls ran)" test -s "$rights_log"
check "users may write the data in the installed folder" \
  grep -qxF "/grant $users:(OI)(CI)M" <(rights_of "$default_win")
read_and_run="/inheritance:r /grant:r *S-1-5-32-544:F *S-1-5-18:F $users:RX"
program_folders=()
for f in "${shipped[@]}"; do
  case $f in *.exe | *.dll) ;; *) continue ;; esac
  win_file="$default_win\\${f//\//\\}"
  check "$f: users may only read and run it ($(rights_of "$win_file" | tr '\n' ';'))" \
    [ "$(rights_of "$win_file")" = "$read_and_run" ]
  case $f in */*) program_folders+=("${f%/*}") ;; esac
done
[ "$windows" = win64 ] && check "x64 holds programs" [ "${#program_folders[@]}" -gt 0 ]
for sub in $(printf '%s\n' "${program_folders[@]}" | sort -u); do
  win_folder="$default_win\\$sub"
  check "$sub\\: its own rights, not the installed folder's ($(rights_of "$win_folder" | tr '\n' ';'))" \
    [ "$(rights_of "$win_folder")" = \
      "/inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F $users:(OI)(CI)RX" ]
done
# Nowhere but on the installed folder itself do users get more than read and run.
check "users may write nowhere else" bash -c "! grep -v -F '\"$default_win\" /grant $users:(OI)(CI)M' '$rights_log' |
  grep -oE '\\*S-1-5-32-545:[^ ]+' | grep -vxE '\\*S-1-5-32-545:(\\(OI\\)\\(CI\\))?RX'"

# --- 1b. One bitness's library unregistered alone: the other keeps the ProgIDs both views share ----
if [ "$windows" = win64 ]; then
  check "the 32-bit library unregistered alone" run 'C:\windows\syswow64\regsvr32.exe' /s /u "$default_win\\Terminals.dll"
  settle
  check "its class keys are gone from the 32-bit view" [ -z "$(reg_default "HKCR\\CLSID\\$clsid\\InprocServer32" /reg:32)" ]
  check "the component's ProgID kept for the 64-bit library" [ "$(reg_default 'HKCR\AddIn.Terminals\Clsid')" = "$clsid" ]
  check "the driver's ProgID kept for the 64-bit library" \
    [ "$(reg_default 'HKCR\AddIn.TerminalsDriver\Clsid')" = "$driver_clsid" ]
  check "the 64-bit library still creates both classes by their ProgIDs" run "$create64" "$default_win\\x64"
  check "the 32-bit library registered again" run 'C:\windows\syswow64\regsvr32.exe' /s "$default_win\\Terminals.dll"
  settle
fi

# --- 2. The component in use: by a 64-bit host where the system has one --------------------------
holder_tool=$create32 holder_dir=$default_win
[ "$windows" = win64 ] && holder_tool=$create64 holder_dir="$default_win\\x64"
# Long enough for the update and the removal below, also where programs run slower (a VM).
scale=${WINTEST_TIME_SCALE:-1}
"$wine" "$holder_tool" "$holder_dir" $((20 * scale)) >"$work/hold.out" 2>/dev/null </dev/null &
holder=$!
for _ in $(seq 1 $((60 * scale))); do grep -q holding "$work/hold.out" && break; sleep 1; done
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
create_all "$default_win" "the registration kept while in use"

# --- 3. Silent removal -----------------------------------------------------------------------------
printf '; changed by the administrator\r\n' >>"$default_dir/config.ini"
cp "$default_dir/config.ini" "$work/config.before"
printf '12.16 10:00:00: a line\r\n' >"$default_dir/exelog.txt"
[ -f "$default_dir/log.txt" ] || printf 'a line\r\n' >"$default_dir/log.txt"
run "$default_win\\Uninstall.exe" /S || true
settle  # the uninstaller runs on from a copy of itself; wait for it
check "0 registry lines of the component remain after removal (got $(component_key_lines))" \
  [ "$(component_key_lines)" -eq 0 ]
for f in "${shipped[@]}"; do check "$f removed" test ! -e "$default_dir/$f"; done
check "config.ini kept as the administrator left it" cmp -s "$work/config.before" "$default_dir/config.ini"
check "logs kept" test -f "$default_dir/exelog.txt" -a -f "$default_dir/log.txt"
check "uninstall entry removed" bash -c "! '$wine' reg query '$uninstall_key' $view32 >/dev/null 2>&1"
check "the exchange folder value removed" bash -c "! '$wine' reg query '$exchange_key' $view32 >/dev/null 2>&1"

# --- 4. A library that cannot register stops the installation -------------------------------------
broken_installer() {  # name, 32-bit Terminals.dll, 64-bit Terminals.dll -> $work/<name>-setup.exe
  mkdir -p "$work/$1"
  cp "$files/Kestrel.exe" "$work/$1/"
  cp "$2" "$work/$1/Terminals.dll"
  "$makensis" -V1 -INPUTCHARSET UTF8 "-DFILES_DIR=$work/$1" "-DX64_DLL=$3" "-DCONTROL_HOST=$control_host" \
    "-DDRIVER_ZIP=$driver_zip" \
    "-DCONFIG_INI=$sample_ini" "-DVERSION=$version" "-DOUTFILE=$work/$1-setup.exe" \
    "-DPRODUCT_NAME=Test" "-DCOMPANY=Test" -DFOLDER_NAME=TerminalExchange "$nsi" >/dev/null
}
echo "not a library" >"$work/not-a-library.dll"
cases=("broken32|$work/not-a-library.dll|$x64_dll")
[ "$windows" = win64 ] && cases+=("broken64|$files/Terminals.dll|$work/not-a-library.dll")
for row in "${cases[@]}"; do
  IFS='|' read -r name dll32 dll64 <<<"$row"
  broken_installer "$name" "$dll32" "$dll64"
  set +e; run "$work/$name-setup.exe" /S "/D=C:\\$name"; rc=$?; set -e
  settle
  check "$name: installation with a failed registration exits with 2 (got $rc)" [ "$rc" -eq 2 ]
  check "$name: a failed registration leaves no key of the component" [ "$(component_key_lines)" -eq 0 ]
done

# --- 5. Installation over a folder with its own config.ini ---------------------------------------
own_dir="$drive_c/ТСД/Обмен"
own_win='C:\ТСД\Обмен'
mkdir -p "$own_dir"
printf '[paths]\r\ntsd=\\Своя папка\\\r\n' | iconv -f UTF-8 -t CP1251 >"$own_dir/config.ini"
cp "$own_dir/config.ini" "$work/own.ini"
echo "old program" >"$own_dir/Kestrel.exe"
set +e; run "$setup" /S "/D=$own_win"; rc=$?; set -e
settle
check "installation over an existing folder exits with 0 (got $rc)" [ "$rc" -eq 0 ]
check "its config.ini untouched" cmp -s "$work/own.ini" "$own_dir/config.ini"
installed_files_are "$own_dir"
check "the exchange folder names that folder" [ "$(reg_value "$exchange_key" ExchangeFolder "$view32")" = "$own_win\\" ]
create_all "$own_win" "installed over a folder"

# --- 6. Removal while copies elsewhere hold the registrations ---------------------------------------
for row in "${libraries[@]}"; do
  IFS='|' read -r view sub _ regsvr32 library <<<"$row"
  mkdir -p "$drive_c/Manual${sub//\\//}"
  cp "$library" "$drive_c/Manual${sub//\\//}/Terminals.dll"
  check "a copy registered by hand in C:\\Manual$sub ($view)" run "$regsvr32" /s "C:\\Manual$sub\\Terminals.dll"
done
run reg add "$exchange_key" /v ExchangeFolder /d 'C:\Manual\' /f ${view32:+"$view32"} >/dev/null
run "$own_win\\Uninstall.exe" /S || true
settle
for f in "${shipped[@]}"; do check "$f removed from that folder" test ! -e "$own_dir/$f"; done
create_all 'C:\Manual' "the copies' registrations left alone"
check "an exchange folder that names another folder left alone" \
  [ "$(reg_value "$exchange_key" ExchangeFolder "$view32")" = 'C:\Manual\' ]

if [ "$failures" -ne 0 ]; then
  echo "installer_test: $failures check(s) failed" >&2
  exit 1
fi
echo "installer_test: all checks passed"

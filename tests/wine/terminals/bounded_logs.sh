#!/usr/bin/env bash
# The logs of a busy exchange folder stay bounded: with a small limit in config.ini, the driver
# (the host emulator through COM or Native API) runs many full loads of generated goods and then a
# load without clearing with the real Kestrel.exe over the emulated terminal. Each of exelog.txt,
# exelog.old.txt, log.txt and log.old.txt stays within the limit; the load without clearing still
# finds the counts its run logged (across the rotations of its run) and succeeds; the host's memory
# stays flat over the later loads.
#   Usage: bounded_logs.sh Terminals.dll Kestrel.exe rapi.dll addin-host.exe WORK_FOLDER com|native
set -uo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
[ $# -eq 6 ] || { echo "usage: $0 Terminals.dll Kestrel.exe rapi.dll addin-host.exe WORK_FOLDER com|native" >&2; exit 2; }
dll=$(realpath -m "$1") kestrel=$(realpath -m "$2") rapi=$(realpath -m "$3") host=$(realpath -m "$4")
work=$(realpath -m "$5") technology=$6
limit_kb=16
fail() { echo "bounded logs: FAILED: $*" >&2; exit 1; }

own_wine=0 registered=0
cleanup() {
  [ "$registered" -eq 1 ] && "$wine" regsvr32 /s /u "$(win "$component/Terminals.dll")" >/dev/null 2>&1
  [ "$own_wine" -eq 1 ] && wine_env_stop
}
trap cleanup EXIT
win() { printf 'Z:%s' "$1" | tr / '\\'; }
if [ -z "${WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
  # shellcheck source=../../../scripts/wine-env
  . "$root/scripts/wine-env"
  wine_env_start bounded-logs || fail "preparing Wine"
  own_wine=1
fi
wine=${WINE_CMD:-wine}

rm -rf "$work"
component="$work/1C/ExtForms"
device="$component/device/Program Files/ZEMTA_TSD_V2.2"
mkdir -p "$component" "$device" "$work/1C/host" || fail "folders"
# The emulated terminal's rapi.dll where the sync software puts the real one: the system folder.
# shellcheck source=../../../scripts/wine-rapi
. "$root/scripts/wine-rapi"
cp "$dll" "$component/Terminals.dll" && cp "$kestrel" "$component/Kestrel.exe" && wine_install_rapi "$rapi" ||
  fail "copying the programs"
sqlite3 "$component/dbtsd_v2.2.sdf" <"$root/testbed/schema.sql" || fail "making the terminal database"
printf '[paths]\r\ntsd=\\Program Files\\ZEMTA_TSD_V2.2\\\r\n[additional]\r\nshowmsg=0\r\n[Log]\r\nMaxFileSizeKB=%s\r\n' \
  "$limit_kb" >"$component/config.ini"
printf '[device]\r\nroot=device\r\nconnect_delay_ms=0\r\n[log]\r\ncalls=0\r\n' >"$component/rapi-emulator.ini"

if [ "$technology" = com ]; then
  "$wine" regsvr32 /s "$(win "$component/Terminals.dll")" || fail "regsvr32"
  registered=1
  host_args=()
else
  host_args=(--native "$(win "$component/Terminals.dll")")
fi

connect='s:"<Parameters><Parameter Name=\"EquipmentType\" Value=\"ТерминалСбораДанных\"/><Parameter Name=\"TerminalKind\" Value=\"Windows\"/></Parameters>"'
cat >"$work/loads.script" <<SCRIPT
create AddIn.TerminalsDriver
call ПодключитьОборудование out:device s:ТерминалСбораДанных $connect
repeat 25
packets ВыгрузитьТаблицу \$device 200 200 full
end
memory begin
repeat 25
packets ВыгрузитьТаблицу \$device 200 200 full
end
packets ВыгрузитьТаблицу \$device 2 2 partial
memory end
call ОтключитьОборудование \$device
SCRIPT
(cd "$work/1C/host" && timeout 900 "$wine" "$host" "${host_args[@]}" "$(win "$work/loads.script")") >"$work/loads.out" 2>&1
rc=$?
sed 's/\r$//' "$work/loads.out" >"$work/loads.txt"
cat "$work/loads.txt"

failed=0
check() {  # description, command...
  local what=$1
  shift
  if "$@"; then echo "  ok: $what"; else echo "  FAILED: $what"; failed=1; fi
}
size() { stat -c %s "$1" 2>/dev/null || echo 0; }
within() { [ "$(size "$1")" -le $((limit_kb * 1024 + 512)) ]; }
check "the host emulator ran the loads to their end (exit $rc)" [ "$rc" -eq 0 ]
check "the load without clearing answered true" grep -q '^packet 1 of 1 (.*, 2 rows): BOOL true$' "$work/loads.txt"
for log in exelog.txt exelog.old.txt log.txt log.old.txt; do
  check "$log is there and within ${limit_kb} KB (got $(size "$component/$log") bytes)" \
    bash -c "[ -s '$component/$log' ] && [ \$(stat -c %s '$component/$log') -le $((limit_kb * 1024 + 512)) ]"
done
check "no log files beyond the two of each log" \
  [ "$(cd "$component" && ls | grep -ci 'log' | tr -d ' ')" = 4 ]
check "the driver found the counts its load without clearing logged" \
  bash -c "cat '$component/log.old.txt' '$component/log.txt' | iconv -f CP1251 -t UTF-8 | grep -q 'Выгрузка без очистки: товаров добавлено 0, обновлено 2'"
growth=$(sed -n 's/^memory growth KB: //p' "$work/loads.txt")
check "the host's memory stayed flat over 25 full loads and the partial one (grew ${growth:-?} KB)" \
  [ -n "$growth" ] && [ "$growth" -lt 4096 ]
# A failing run whose lines cross the limit: exelog.txt is filled up to just below it, the
# terminal's remote API refuses (no conversion, so the refusal comes at once), and the operator
# closes the box and the window left open. The driver still answers with this run's reason.
filler=$(printf '01.04 09:00:00: %080d\r' 0)
while [ "$(size "$component/exelog.txt")" -lt $((limit_kb * 1024 - 400)) ]; do printf '%s\n' "$filler" >>"$component/exelog.txt"; done
printf '[paths]\r\ntsd=\\Program Files\\ZEMTA_TSD_V2.2\\\r\n[additional]\r\nshowmsg=0\r\nnoconvert=1\r\n[Log]\r\nMaxFileSizeKB=%s\r\n' \
  "$limit_kb" >"$component/config.ini"
printf '[device]\r\nroot=device\r\nconnect_delay_ms=0\r\n[faults]\r\nrefuse=1\r\n' >"$component/rapi-emulator.ini"
cat >"$work/failing.script" <<SCRIPT
create AddIn.TerminalsDriver
call ПодключитьОборудование out:device s:ТерминалСбораДанных $connect
packets ВыгрузитьТаблицу \$device 2 2 full
call ОтключитьОборудование \$device
SCRIPT
# This folder's Kestrel.exe, whichever way its path is written.
kestrel_pattern=$(printf '%s' "$component/Kestrel.exe" | sed 's#[/\\.]#.#g')
kestrel_runs() { pgrep -f "$kestrel_pattern" >/dev/null; }
(
  # The operator: once the server has shown its box, every window of it is closed until it ends.
  for _ in $(seq 1 240); do kestrel_runs && break; sleep 0.5; done
  sleep 5
  for _ in $(seq 1 60); do kestrel_runs || break; "$wine" taskkill /im Kestrel.exe >/dev/null 2>&1; sleep 2; done
) &
operator=$!
(cd "$work/1C/host" && timeout 600 "$wine" "$host" "${host_args[@]}" "$(win "$work/failing.script")") >"$work/failing.out" 2>&1
rc=$?
wait "$operator"
sed 's/\r$//' "$work/failing.out" >"$work/failing.txt"
cat "$work/failing.txt"
check "the failing run ended (exit $rc)" [ "$rc" -eq 0 ]
check "its lines crossed the limit: exelog.old.txt ends with the filler and this run's first lines" \
  bash -c "iconv -f CP1251 -t UTF-8 '$component/exelog.old.txt' | awk '/09:00:00: 00000000/ { after = \"\"; next } { after = after \$0 } END { print after }' | grep -q 'Приложение инициализируется'"
check "the driver answered with this run's reason" \
  grep -q 'Сервер обмена не выполнил задание: Не установлен ActiveSync или Windows Mobile Device Center' "$work/failing.txt"
for log in exelog.txt exelog.old.txt; do
  check "$log still within ${limit_kb} KB (got $(size "$component/$log") bytes)" within "$component/$log"
done

[ "$failed" -eq 0 ] || fail "see above"
echo "bounded logs: every log within ${limit_kb} KB after 51 loads; the load without clearing succeeded"

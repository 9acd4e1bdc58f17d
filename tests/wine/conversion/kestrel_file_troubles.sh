#!/usr/bin/env bash
# Kestrel.exe's automated send meets troubles of the exchange folder: the disk filling during a full
# load (a small tmpfs as the folder) and a folder mounted read-only. Each time the operator reads
# the Russian text with the database's name, the database keeps yesterday's goods whole, nothing
# goes to the terminal and config.ini stays as it was.
# Arguments: driver.exe Kestrel.exe rapi.dll schema.sql
set -euo pipefail
driver=$1 kestrel=$2 rapi=$3 schema=$4
run_wine=$(dirname "$0")/../run-wine
base=$(mktemp -d -t "kestrel troubles.XXXXXX")
work=$base/обмен
mkdir "$work"
cleanup() { umount "$work" 2>/dev/null || true; rm -rf "$base"; }
trap cleanup EXIT
if ! mount -t tmpfs -o size=64m tmpfs "$work" 2>/dev/null; then
  echo "SKIPPED: mounting a small file system for the exchange folder needs root"
  exit 77
fi
fail() { echo "FAILED: $*" >&2; exit 1; }
ansi() { iconv -f UTF-8 -t CP1251; }

cp "$kestrel" "$work/Kestrel.exe"
# The emulated terminal where the sync software puts the real one: the Wine prefix's system folder.
# shellcheck source=../../../scripts/wine-rapi
. "$(dirname "$0")/../../../scripts/wine-rapi"
wine_install_rapi "$rapi" || fail "installing the emulated terminal's rapi.dll"
device=$work/device/Program\ Files/ZEMTA_TSD_V2.2
mkdir -p "$device"
printf "the terminal's working database" > "$device/dbtsd_v2.2.sdf"
printf '[device]\r\nconnect_delay_ms=20\r\n' > "$work/rapi-emulator.ini"
printf '[operation]\r\nvalue=1\r\n[additional]\r\nshowmsg=1\r\n[paths]\r\ntsd=\\Program Files\\ZEMTA_TSD_V2.2\\\r\n[exportparams]\r\nclear=1\r\nnomenklatura=1\r\n' | ansi > "$work/config.ini"
cp "$work/config.ini" "$base/config.ini"
# Yesterday's database: 5 000 goods with their barcodes.
sqlite3 "$work/dbtsd_v2.2.sdf" < "$schema"
sqlite3 "$work/dbtsd_v2.2.sdf" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
  INSERT INTO tbfoods (idout, name, pricein, priceout) SELECT i, 'yesterday ' || i, 1, 2 FROM n;
  INSERT INTO tbshtrih (idout, shtrih, subname) SELECT idout, 4600000000000 + idout, 'pc' FROM tbfoods;"
yesterday=$(sqlite3 "$work/dbtsd_v2.2.sdf" "SELECT count(*), sum(length(name)) FROM tbfoods")
# Today's goods with long names: the new database needs far more room than its log lines.
awk 'BEGIN { name = sprintf("%2000s", ""); gsub(/ /, "x", name)
  for (i = 1; i <= 3000; i++) printf "@%d;%d;1;2;%s %d;pc\r\n", i, 4700000000000 + i, name, i }' > "$work/in.tsd"

windows_folder="Z:${work//\//\\}"
check_unchanged() {  # what
  [ "$(sqlite3 "$work/dbtsd_v2.2.sdf" "SELECT count(*), sum(length(name)) FROM tbfoods")" = "$yesterday" ] ||
    fail "$1: the database lost yesterday's goods"
  [ "$(sqlite3 "$work/dbtsd_v2.2.sdf" "PRAGMA integrity_check")" = ok ] || fail "$1: the database is damaged"
  ! ls "$work" | grep -q '^dbtsd_v2\.2\.new' || fail "$1: the new file was left beside the database"
  [ "$(cat "$device/dbtsd_v2.2.sdf")" = "the terminal's working database" ] || fail "$1: the terminal's database changed"
  [ ! -e "$device/dbtsd_v2.2.sdf.part" ] || fail "$1: something was pushed"
  ! grep -q CeCreateFile "$work/rapi-emulator.log" 2>/dev/null || fail "$1: the device was asked for a file"
  cmp -s "$work/config.ini" "$base/config.ini" || fail "$1: config.ini changed"
}

# The disk fills: room for the copy and the log, not for the new goods.
used=$(df --output=used -B1 "$work" | tail -n1)
mount -o remount,size=$((used + 1536 * 1024)) "$work"
"$run_wine" "$driver" "$windows_folder" trouble "Недостаточно места на диске для файла " \
  "dbtsd_v2.2.sdf. Освободите место на диске и повторите. Прежняя база данных сохранена." "database or disk is full"
check_unchanged "disk full"
grep -q "Конвертация данных не выполнена" <(iconv -f CP1251 -t UTF-8 "$work/exelog.txt") || fail "the failure is not logged"

# A read-only folder.
mount -o remount,size=64m "$work"
rm -f "$work/exelog.txt" "$work/rapi-emulator.log"
mount -o remount,ro "$work"
# The job cannot even take the folder: told as a folder that refuses files, before any conversion.
"$run_wine" "$driver" "$windows_folder" refused "Нет права на запись в папку обмена " "обмен"
check_unchanged "read-only folder"
echo "troubles of the exchange folder: told, and the database kept whole"

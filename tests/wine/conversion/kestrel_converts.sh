#!/usr/bin/env bash
# Kestrel.exe converts an in.tsd with every record kind into a database made from the test
# schema; the rows are read back with the sqlite3 shell. A goods row with a price of blanks
# brings up the error dialog, answered No on the first run and Yes on the second.
# The marker mode needs no device, so the folder holds no rapi.dll.
# Arguments: driver.exe Kestrel.exe schema.sql
set -euo pipefail
driver=$1 kestrel=$2 schema=$3
run_wine=$(dirname "$0")/../run-wine
work=$(mktemp -d -t "kestrel обмен.XXXXXX")  # a blank and Cyrillic letters, as real folders have
trap 'rm -rf "$work"' EXIT
cp "$kestrel" "$work/Kestrel.exe"
sqlite3 "$work/dbtsd_v2.2.sdf" < "$schema"

ansi() { iconv -f UTF-8 -t CP1251; }
printf '[operation]\r\nvalue=1\r\n[additional]\r\nnorapi=1\r\nnordp=1\r\nshowmsg=1\r\n[exportparams]\r\nclear=1\r\nspecprice=0\r\n' | ansi > "$work/config.ini"
ansi > "$work/in.tsd" <<'TSD'
@100;4600000000017;1 250,50;1 500;Сыр 'Российский';кг
@101;4600000000024;   ;5;Хлеб;шт
@100;4600000000031;1;2;Сыр повтор;уп
-K1;ООО "Ромашка" 50% \ скидка
-K2;x'), ('K3', 'injected') --
+W1;Основной склад
*U1;Иванов;p@ss%;1;0;1;0;1;0;1
&S1;Магазин;1;2;3;4;5;6;42
?D1;100;9;9;9;early
|1;D1;Приход 1;03.12.2026 14:05:09;K1;
?D1;100;10,50;2;1,5;4600000000017
|7;D7;Инвентаризация;04.12.2026;;W1
?D7;101;5;8;9;4600000000024
>P1;1;100;1 234,5
TSD

windows_folder="Z:${work//\//\\}"
"$run_wine" "$driver" "$windows_folder" no

q() { sqlite3 -separator '|' "$work/dbtsd_v2.2.sdf" "$1"; }
expect() {  # name, query, expected rows
  local got
  got=$(q "$2")
  if [ "$got" != "$3" ]; then
    printf 'FAILED %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$3" "$got" >&2
    exit 1
  fi
}
expect goods "SELECT idout, name, pricein, priceout FROM tbfoods ORDER BY idout" \
'100|Сыр `Российский`|1250.5|1500'
expect barcodes "SELECT idout, shtrih, subname, pricein, priceout FROM tbshtrih ORDER BY id" \
'100|4600000000017|кг|0|0
101|4600000000024|шт|0|0
100|4600000000031|уп|0|0'
expect contragents "SELECT idout, name FROM tbcontragents ORDER BY idout" "$(cat <<'ROWS'
K1|ООО "Ромашка" 50% \ скидка
K2|x'), ('K3', 'injected') --
ROWS
)"
expect warehouses "SELECT idout, name FROM tbwarehouse" 'W1|Основной склад'
expect users "SELECT * FROM tbusers" 'U1|Иванов|p@ss%|1|0|1|0|1|0|1'
expect settings "SELECT * FROM tbsettings" 'S1|Магазин|1|2|3|4|5|6|42'
expect documents "SELECT id, typedoc, idout, name, dt, idobject1, idobject2 FROM tbdocums ORDER BY id" \
'1|1|D1|Приход 1|2026-12-03 14:05:09|K1|0
2|7|D7|Инвентаризация|2026-12-04 00:00:00||W1'
expect lines "SELECT iddoc, idoutfood, price, [plan], fact, shtrih FROM tbsubdoc ORDER BY id" \
'1|100|10.5|2|1.5|4600000000017
2|101|5|0|0|4600000000024'
expect prices "SELECT * FROM tbpricepost" 'P1|1|100|1234.5'
[ ! -e "$work/dbtsd_v2.2.sdf-wal" ] || { echo "FAILED: a write-ahead log was left beside the database" >&2; exit 1; }
expect journal "PRAGMA journal_mode" 'delete'

# Second run: the dialog is answered Yes and the run stops there. A stopped run takes no effect:
# the database holds the first run's rows, whole, and nothing is left beside it.
first_run=$(sqlite3 "$work/dbtsd_v2.2.sdf" .dump)
"$run_wine" "$driver" "$windows_folder" yes
[ "$(sqlite3 "$work/dbtsd_v2.2.sdf" .dump)" = "$first_run" ] || { echo "FAILED: the stopped run changed the database" >&2; exit 1; }
expect "goods after stop" "SELECT idout FROM tbfoods" '100'
expect "contragents after stop" "SELECT count(*) FROM tbcontragents" '2'
! ls "$work" | grep -q '^dbtsd_v2\.2\.new' || { echo "FAILED: the new file was left after the stop" >&2; exit 1; }
[ ! -e "$work/dbtsd_v2.2.sdf-wal" ] || { echo "FAILED: a write-ahead log was left after the stop" >&2; exit 1; }
# A database file that is not SQLite goes to the ADO engine, which cannot open it here: the
# failure box, and the file is left as it was.
printf 'not a database' > "$work/dbtsd_v2.2.sdf"
rm -f "$work/dbtsd_v2.2.sdf-journal"
"$run_wine" "$driver" "$windows_folder" fail
[ "$(cat "$work/dbtsd_v2.2.sdf")" = "not a database" ] || { echo "FAILED: the foreign database file was changed" >&2; exit 1; }
echo "conversion by Kestrel.exe: rows as expected"

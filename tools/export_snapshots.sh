#!/bin/sh
# Writes `ddhost model --json` for the whole model, once without values and
# once for each set of --set values below (values that change validity,
# display formats, units, array elements and command selection), one file
# per case, into DIRECTORY. Run it with the ddhost before a change and with
# the ddhost after it, then compare:
#
#   tools/export_snapshots.sh OLD_DDHOST /tmp/before
#   tools/export_snapshots.sh build/tools/ddhost /tmp/after
#   diff -r /tmp/before /tmp/after && echo identical
set -eu
if [ $# -ne 2 ]; then
  echo "usage: $0 DDHOST DIRECTORY" >&2
  exit 2
fi
ddhost=$1
out=$2
mkdir -p "$out"

snapshot() {
  name=$1
  shift
  "$ddhost" model --json "$@" > "$out/$name.json"
}

snapshot plain
snapshot simulating --set switch_sim=1
snapshot not_simulating --set switch_sim=0
snapshot simulation_empty --set switch_sim=Empty:
for format in 0 1 2 3 4 9; do snapshot "format_$format" --set format=$format; done
snapshot format_long --set format=Long:3
for units in 32 33 35 1; do snapshot "temperature_units_$units" --set temperature_units=$units; done
snapshot matrix_index_1 --set variable_array_index=1
snapshot matrix_index_200 --set variable_array_index=200
snapshot values --set damped_pressure=42 --set "tag=String:TANK 1" --set measured_parameter=12.5
snapshot combined --set switch_sim=1 --set format=3 --set temperature_units=35 --set variable_array_index=1

# shellcheck shell=bash
# Shell helpers shared by the demo and the desktop test: a program folder
# of its own whose setup file points at virtual printers.

# Sets KEY of [SECTION] in an INI file: the key's line is replaced, or added
# at the end of the section (the section is added when missing).
ini_set() {
  local file=$1 section=$2 key=$3 value=$4
  awk -v s="$section" -v k="$key" -v v="$value" '
    function flush() { if (inside && !done) { print k "=" v; done = 1 } }
    /^[[:space:]]*\[/ {
      flush()
      name = $0; gsub(/^[[:space:]]*\[|\][[:space:]]*$/, "", name)
      inside = (tolower(name) == tolower(s))
    }
    inside && !done && tolower($0) ~ "^[[:space:]]*" tolower(k) "[[:space:]]*=" {
      print k "=" v; done = 1; next
    }
    { print }
    END { flush(); if (!done) print "\n[" s "]\n" k "=" v }
  ' "$file" >"$file.new" && mv "$file.new" "$file"
}

# Copies TSR, the windowed program it becomes with a display (tsr-gui) and
# the data files into DIR and points its transports at the virtual printer's
# raw and SNMP ports.
program_folder() {
  local dir=$1 build=$2 root=$3 raw=$4 snmp=$5
  mkdir -p "$dir"
  cp "$build/bin/TSR" "$build/bin/tsr-gui" "$dir/"
  cp -r "$root/data/." "$dir/"
  ini_set "$dir/TSR.ini" Transport RawPort "$raw"
  ini_set "$dir/TSR.ini" SNMP AgentPort "$snmp"
}

#!/usr/bin/env bash
# deps.sh <step>... : makes sure the Debian packages of tools/packages.txt
# for these steps are installed, before CMake looks for them.
# Installs the missing ones with apt-get: directly as root, through sudo for
# another user where sudo exists. Where neither works it prints one line
# naming the packages and the command that installs them, and ends 1.
# On a system without dpkg-query it checks nothing (the packages may come
# from elsewhere) and CMake reports what it cannot find.
# Only bash and the commands named here are used, so that a test can put
# stand-ins for all of them on PATH.
set -u
case $0 in */*) list=${0%/*}/packages.txt ;; *) list=packages.txt ;; esac

if [ $# -eq 0 ]; then
  echo "usage: deps.sh <step>...  (steps of tools/packages.txt: demo, test, base)" >&2
  exit 2
fi
wanted=() steps=" "
while read -r package step _; do
  case $package in '' | '#'*) continue ;; esac
  steps+="$step "
  for s in "$@"; do
    [ "$step" = "$s" ] && wanted+=("$package")
  done
done < "$list"
# A misspelt step would check nothing at all.
for s in "$@"; do
  case $steps in *" $s "*) ;; *) echo "deps: no step \"$s\" in $list" >&2; exit 2 ;; esac
done

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "deps: no dpkg-query here, so the packages of tools/packages.txt are not checked"
  exit 0
fi
missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)
  [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

export DEBIAN_FRONTEND=noninteractive
names="${missing[*]}"
if [ "$(id -u)" = 0 ]; then
  as=() how="as root"
elif command -v sudo >/dev/null 2>&1; then
  as=(sudo DEBIAN_FRONTEND=noninteractive) how="through sudo"
else
  echo "deps: missing Debian packages $names; install them as root with: apt-get update && apt-get install -y $names" >&2
  exit 1
fi
echo "deps: installing the missing Debian packages $names with apt-get, $how"
if ! { "${as[@]}" apt-get update && "${as[@]}" apt-get install -y "${missing[@]}"; }; then
  prefix=${as[0]:+sudo }
  echo "deps: could not install the Debian packages $names; install them with: ${prefix}apt-get update && ${prefix}apt-get install -y $names" >&2
  exit 1
fi

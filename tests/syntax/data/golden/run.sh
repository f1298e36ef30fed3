#!/bin/sh
# Builds and tests.
set -e
for dir in build test; do
    if [ -d "$dir" ]; then
        echo "found $dir" | grep found > /dev/null
    fi
done
count=0
while read line ; do count=$((count + 1)); done < file
exit 0
declare -a list=("one" 'two') ; local name
mapfile -t lines < file

#!/usr/bin/env bash
# The project's version is written in three places that a release must keep
# together: CMake's project version, the newest entry of the Debian changelog
# and the newest release of the software-centre metadata.
#   check_versions.sh <project version> <source folder>
set -euo pipefail
version=$1
source=$2

changelog=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$source/debian/changelog")
metadata=$(grep -o '<release version="[^"]*"' "$source/packaging/app.metainfo.xml.in" |
  head -1 | sed 's/.*version="\(.*\)"/\1/')

status=0
if [ "$changelog" != "$version" ]; then
  echo "FAIL: debian/changelog's newest entry is $changelog, the project is $version" >&2
  status=1
fi
if [ "$metadata" != "$version" ]; then
  echo "FAIL: the metadata's newest release is $metadata, the project is $version" >&2
  status=1
fi
[ "$status" -ne 0 ] || echo "version $version everywhere"
exit "$status"

#!/bin/sh
# A compiler launcher that checks a source (its errors and warnings) without generating code: the object
# file the build expects is left empty, the dependency file is written as in a real compile.
out=
prev=
for a in "$@"; do
  [ "$prev" = -o ] && out=$a
  prev=$a
done
"$@" -fsyntax-only || exit
: >"$out"

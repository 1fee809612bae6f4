#!/usr/bin/env bash
# pressmatch's case of bench/pressmap/against_base.sh: a 400 x 400 disc
# against the 2000 x 2000 film, this tree on each thread count against the
# base build and a plain read of both decks, in turn (see that script).
exec "$(dirname "$0")/../pressmap/against_base.sh" pressmatch

#!/bin/sh
# The end of `make demo`: makes the demo data folder when it is missing, runs
# ZEBUR on company 1 in it and, when ZEBUR has ended (its screen cleared),
# says how to start the other two programs on the demo and what TREMOC's
# master password is (initdata's own line saying it is drawn over by ZEBUR).
# Usage: run_demo.sh BINDIR DEMODIR. Exit status: ZEBUR's.
set -u
bin=$1
dir=$2
here=$(dirname "$0")
password=$(sed -n 's/.*kDemoPassword = "\(.*\)";.*/\1/p' "$here/../initdata/initdata.h")
if [ ! -d "$dir" ]; then
  "$bin/initdata" "$dir" --demo || exit 1
fi
rel=$(realpath --relative-to="$dir" "$bin")
(cd "$dir" && "$rel/zebur" 1)
rc=$?
cat <<TEXT

The demo is in the folder $dir. Its three programs, each started in that folder:
  cd $dir && $rel/zebur 1     the assets of company 1 (this program)
  cd $dir && $rel/mokta 1     its asset accounts; F4 prints the account report
  cd $dir && $rel/tremoc      the company records; the master password is $password
TEXT
exit $rc

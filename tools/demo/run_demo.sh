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
# A path as a shell word: in single quotes when it holds anything else than
# letters, digits and . _ / + -.
word() {
  case $1 in
    *[!A-Za-z0-9._/+-]*) printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")" ;;
    *) printf '%s' "$1" ;;
  esac
}
qdir=$(word "$dir")
qrel=$(word "$rel")
cat <<TEXT

ZEBUR has ended. The demo's data folder is $dir; its programs start there:
  the asset register of company 1 (ZEBUR again):
    cd $qdir && $qrel/zebur 1
  its asset accounts (F4 prints the account report):
    cd $qdir && $qrel/mokta 1
  the company records, behind the master password "$password":
    cd $qdir && $qrel/tremoc
TEXT
exit $rc

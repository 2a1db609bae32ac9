#!/usr/bin/env bash
# Writes the bash completion of brevanta-cli from the program's own usage text, so the two
# never disagree: every "  --name VALUE" line is an option; DIR takes folders, PATH files.
#   bash-completion.sh PROGRAM OUTPUT
set -euo pipefail
program=$1 output=$2

help=$("$program" --help)
options=() dirs=() files=() values=()
while read -r name value _; do
  options+=("$name")
  case "$value" in
    DIR) dirs+=("$name") ;;
    PATH|FILE) files+=("$name") ;;
    [A-Z]*) values+=("$name") ;;
  esac
done < <(printf '%s\n' "$help" | sed -n 's/^  \(--[a-z][a-z-]*\)\( [A-Z][A-Z]*\)\{0,1\} .*/\1\2/p')
((${#options[@]})) || { echo "no options found in the usage text of $program" >&2; exit 1; }

alt() { local IFS='|'; echo "$*"; }
{
  echo "# bash completion for brevanta-cli, made from its usage text at build time"
  echo "_brevanta_cli()"
  echo "{"
  echo '    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i'
  echo '    for ((i = 1; i < COMP_CWORD; i++)); do'
  echo '        [[ ${COMP_WORDS[i]} == -- ]] && { compopt -o filenames; mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return; }'
  echo '    done'
  echo '    case $prev in'
  ((${#dirs[@]})) && echo "        $(alt "${dirs[@]}")) compopt -o filenames; mapfile -t COMPREPLY < <(compgen -d -- \"\$cur\"); return ;;"
  ((${#files[@]})) && echo "        $(alt "${files[@]}")) compopt -o filenames; mapfile -t COMPREPLY < <(compgen -f -- \"\$cur\"); return ;;"
  ((${#values[@]})) && echo "        $(alt "${values[@]}")) COMPREPLY=(); return ;;"
  echo '    esac'
  echo '    if [[ $cur == -* ]]; then'
  echo "        COMPREPLY=(\$(compgen -W '${options[*]}' -- \"\$cur\"))"
  echo '        return'
  echo '    fi'
  echo '    compopt -o filenames'
  echo '    mapfile -t COMPREPLY < <(compgen -f -- "$cur")'
  echo "}"
  echo "complete -F _brevanta_cli brevanta-cli"
} > "$output.tmp"
mv "$output.tmp" "$output"

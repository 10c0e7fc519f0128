# bash completion for kelboard: subcommands, options, files and board names.
# Installed as share/bash-completion/completions/kelboard; to try it from a
# build tree: source tools/completion/kelboard.bash

# Board names (or, given a name, its versions) as `kelboard list` finds them,
# with the repositories and search paths already on the command line, so what
# is offered is what a lookup finds.
_kelboard_boards() {
  local -a where=()
  local i
  for ((i = 1; i < ${#COMP_WORDS[@]} - 1; i++)); do
    case "${COMP_WORDS[i]}" in
    --repo | --search-path)
      [[ -n "${COMP_WORDS[i + 1]:-}" ]] && where+=("${COMP_WORDS[i]}" "${COMP_WORDS[i + 1]}")
      ;;
    esac
  done
  "${COMP_WORDS[0]}" list -q "${where[@]}" 2>/dev/null |
    awk -v name="${1:-}" 'NR > 1 { if (name == "") print $1; else if ($1 == name) print $2 }' | sort -u
}

# Subcommands and options come from the tool's own help, so they never drift
# from what the installed tool takes.
_kelboard_commands() {
  "${COMP_WORDS[0]}" --help 2>/dev/null |
    awk '/^[A-Za-z]/ { section = $0; next } section == "Subcommands:" && NF { print $1 }'
}
_kelboard_options() {
  "${COMP_WORDS[0]}" "$@" --help 2>/dev/null |
    awk '/^[A-Za-z]/ { section = $0; next } section ~ /^Options/ && NF { print $1 }' |
    tr ',' '\n' | grep -E '^-'
}

_kelboard() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}

  case "$prev" in
  --repo | --search-path)
    COMPREPLY=($(compgen -d -- "$cur"))
    return
    ;;
  --format)
    COMPREPLY=($(compgen -W "gcc json sarif github" -- "$cur"))
    return
    ;;
  --stdin-name | --where | -W | -E)
    return
    ;;
  esac

  # The subcommand is the first word that is neither an option nor its value;
  # the words after it that are not options are its arguments.
  local cmd="" i
  local -a args=()
  for ((i = 1; i < COMP_CWORD; i++)); do
    case "${COMP_WORDS[i]}" in
    --repo | --search-path | --stdin-name | --format | --where | -W | -E) ((i++)) ;;
    -*) ;;
    *) if [[ -z "$cmd" ]]; then cmd=${COMP_WORDS[i]}; else args+=("${COMP_WORDS[i]}"); fi ;;
    esac
  done

  if [[ -z "$cmd" ]]; then
    if [[ "$cur" == -* ]]; then
      COMPREPLY=($(compgen -W "$(_kelboard_options)" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$(_kelboard_commands)" -- "$cur"))
    fi
    return
  fi

  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "$({ _kelboard_options; _kelboard_options "$cmd"; } | sort -u)" -- "$cur"))
    return
  fi

  case "$cmd" in
  check | fmt)
    COMPREPLY=($(compgen -f -X '!*.vbd' -- "$cur") $(compgen -d -- "$cur"))
    ;;
  help)
    [[ ${#args[@]} -eq 0 ]] && COMPREPLY=($(compgen -W "$(_kelboard_commands)" -- "$cur"))
    ;;
  list)
    [[ ${#args[@]} -eq 0 ]] && COMPREPLY=($(compgen -W "$(_kelboard_boards)" -- "$cur"))
    ;;
  show | find)
    # NAME [VERSION]; show also takes a file in place of both.
    if [[ ${#args[@]} -eq 0 ]]; then
      COMPREPLY=($(compgen -W "$(_kelboard_boards)" -- "$cur"))
      if [[ "$cmd" == show ]]; then
        COMPREPLY+=($(compgen -f -X '!*.vbd' -- "$cur") $(compgen -d -- "$cur"))
      fi
    elif [[ ${#args[@]} -eq 1 ]]; then
      COMPREPLY=($(compgen -W "$(_kelboard_boards "${args[0]}")" -- "$cur"))
    fi
    ;;
  esac
}

complete -o filenames -F _kelboard kelboard

# bash completion for lodepak: commands, options, archives and, for extract and delete, the
# names of the files in the archive being worked on.
_lodepak() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi

  # The command and the archive: the first two words that are not options.
  local -a pos=()
  local i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --as | --to) ((i++)) ;;
      -*) ;;
      *) pos+=("${words[i]}") ;;
    esac
  done

  case $prev in
    --as) return ;;
    --to)
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
  esac

  if [[ $cur == -* ]]; then
    local opts="--help --version"
    case ${pos[0]-} in
      list) opts="-l -0" ;;
      add) opts="-r --as" ;;
      extract) opts="-f --force --to" ;;
      extract-all) opts="-f --force" ;;
    esac
    COMPREPLY=($(compgen -W "$opts" -- "$cur"))
    return
  fi

  case ${#pos[@]} in
    0) COMPREPLY=($(compgen -W "list count add extract extract-all delete" -- "$cur")) ;;
    1) COMPREPLY=($(compgen -f -- "$cur")) ;;
    *)
      case ${pos[0]} in
        add) COMPREPLY=($(compgen -f -- "$cur")) ;;
        extract-all) COMPREPLY=($(compgen -d -- "$cur")) ;;
        extract | delete)
          local IFS=$'\n' names
          names=$(lodepak list -- "${pos[1]}" 2>/dev/null)
          COMPREPLY=($(compgen -W "$names" -- "$cur"))
          ;;
      esac
      ;;
  esac
}
complete -o filenames -F _lodepak lodepak

# bash completion for tembra. The commands and options come from tembra's own --help,
# so that whatever a version of tembra takes is offered; directories and file names
# where a command takes them.

# The names a help lists in section ("Options:" or "Subcommands:"), one a line; the
# rest of the arguments are the program and the command words.
_tembra_help()
{
    local section=$1
    shift
    "$@" --help 2>/dev/null | awk -v section="$section" '
        /^[^ ]/ { listing = ($0 == section); next }
        listing && /^  [^ ]/ {
            sub(/^  /, ""); sub(/  .*/, "")
            n = split($0, names, ",")
            for (i = 1; i <= n; i++) { split(names[i], word, /[ [=]/); print word[1] }
        }'
}

_tembra()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local program=${COMP_WORDS[0]} word ended="" i
    local -a command=()
    # The command words given so far: ctags, or templates then init.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == -- ]]; then
            ended=1
        elif [[ $word != -* && -z $ended && ${command[0]} != help ]] &&
            _tembra_help Subcommands: "$program" "${command[@]}" | grep -qxF -- "$word"; then
            command+=("$word")
        fi
    done
    if [[ ${command[0]} == help ]]; then
        COMPREPLY=($(compgen -W "$(_tembra_help Subcommands: "$program")" -- "$cur"))
        return 0
    fi
    if [[ -z $ended ]]; then
        case $prev in
            --output-format) COMPREPLY=($(compgen -W "u-ctags e-ctags etags json" -- "$cur")); return 0 ;;
            --sort) COMPREPLY=($(compgen -W "yes no foldcase" -- "$cur")); return 0 ;;
            --excmd) COMPREPLY=($(compgen -W "number pattern combine" -- "$cur")); return 0 ;;
            --format) COMPREPLY=($(compgen -W "1 2" -- "$cur")); return 0 ;;
            --tag-relative) COMPREPLY=($(compgen -W "yes no" -- "$cur")); return 0 ;;
        esac
    fi
    if [[ $cur == -* && -z $ended ]]; then
        COMPREPLY=($(compgen -W "$(_tembra_help Options: "$program" "${command[@]}")" -- "$cur"))
        return 0
    fi
    local subcommands
    subcommands=$(_tembra_help Subcommands: "$program" "${command[@]}")
    if [[ -n $subcommands ]]; then
        COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
    elif [[ ${command[0]} == templates ]]; then
        COMPREPLY=($(compgen -d -- "$cur"))
    elif [[ ${command[0]} != settings ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
    return 0
}
complete -o filenames -F _tembra tembra

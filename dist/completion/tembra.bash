# bash completion for tembra: its commands, their options, directories and file names.
_tembra()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local verbs="tags refs ctags settings templates help"
    local i word verb="" sub="" ended=""
    # The command and, for templates, its subcommand: the first words that are no options.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == -- ]]; then
            ended=1
        elif [[ $word != -* && -z $verb ]]; then
            verb=$word
        elif [[ $word != -* && $verb == templates && -z $sub ]]; then
            sub=$word
        fi
    done
    local options=""
    case $verb in
        "")
            COMPREPLY=($(compgen -W "$verbs -h --help --version" -- "$cur"))
            return ;;
        help)
            COMPREPLY=($(compgen -W "$verbs" -- "$cur"))
            return ;;
        templates)
            if [[ -z $sub ]]; then
                COMPREPLY=($(compgen -W "init list -h --help" -- "$cur"))
                return
            fi
            if [[ $cur == -* && -z $ended ]]; then
                COMPREPLY=($(compgen -W "-h --help" -- "$cur"))
            else
                COMPREPLY=($(compgen -d -- "$cur"))
            fi
            return ;;
        ctags)
            if [[ $prev == -f && -z $ended ]]; then
                COMPREPLY=($(compgen -f -- "$cur"))
                return
            fi
            options="-R --recurse -f -h --help" ;;
        tags | refs | settings)
            options="-h --help" ;;
    esac
    if [[ $cur == -* && -z $ended ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ $verb != settings ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -o filenames -F _tembra tembra

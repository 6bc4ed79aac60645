# bash completion for chartmaker                           -*- shell-script -*-
# The options, the save formats and the terminal's picture kinds come from
# the program's own --help, which takes them from its tables; the files -o
# names are offered by the extensions that help lists.

# The help of the chartmaker being completed, asked once a shell.
_chartmaker_help()
{
    if [[ ${_chartmaker_help_of-} != "$1" ]]; then
        _chartmaker_help_text=$("$1" --help 2>/dev/null)
        _chartmaker_help_of=$1
    fi
}

_chartmaker()
{
    local cur prev words cword split
    _init_completion -s || return

    _chartmaker_help "$1"
    local help=$_chartmaker_help_text line names
    case $prev in
        --save)
            _filedir -d
            return
            ;;
        --format)
            # A comma-separated list: the last entry is completed.
            # From the synopsis: [--format png,svg].
            line=$(sed -n 's/.*--format \([a-z0-9,]*\)\].*/\1/p' <<<"$help" | head -n 1)
            local prefix=""
            [[ $cur == *,* ]] && prefix=${cur%,*},
            COMPREPLY=($(compgen -P "$prefix" -W "${line//,/ }" -- "${cur##*,}"))
            [[ ${#COMPREPLY[@]} -eq 1 ]] && compopt -o nospace
            return
            ;;
        -o | --output)
            # From "names (.png, .svg or .pdf)": files of those extensions.
            line=$(sed -n 's/.*names (\(\.[^)]*\)).*/\1/p' <<<"$help" | head -n 1)
            names=$(sed 's/, / /g; s/ or / /g; s/\.//g' <<<"$line")
            names=${names// /|}
            _filedir "@(${names:-png|svg})"
            return
            ;;
        --data)
            # A spreadsheet's CSV, or - for standard input.
            _filedir '@(csv|tsv)'
            return
            ;;
        --title)
            return
            ;;
        --scale)
            COMPREPLY=($(compgen -W '1 2 3 4 5 6 7 8' -- "$cur"))
            return
            ;;
        --terminal)
            # Only --terminal=KIND takes a kind; a word after it is another.
            if $split; then
                line=$(tr -s ' \n' ' ' <<<"$help" | sed -n 's/.*KIND \(.*\) skips.*/\1/p')
                names=$(sed 's/,//g; s/ or / /g' <<<"$line")
                COMPREPLY=($(compgen -W "$names" -- "$cur"))
                return
            fi
            ;;
        --help | --version | -h)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '$(_parse_help "$1") -o' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    fi
} &&
    complete -F _chartmaker chartmaker

# ex: filetype=sh

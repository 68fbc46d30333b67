#!/usr/bin/env bash
# The message guard passes on this checkout and on a small clean tree, and names the file and line
# of each Portuguese text planted outside the catalogue, and of a catalogue text left off its list.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check="$root/scripts/check-messages"
"$check" "$root"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
base() {
  local dir="$scratch/$1"
  mkdir -p "$dir/src/support" "$dir/src/fmod/analyze" "$dir/src/lib"
  cat >"$dir/src/support/message_catalogue.h" <<'CAT'
inline constexpr char PROJECT_NOT_FOUND[] = "Pasta do projeto FMOD nao encontrada.";
inline constexpr CatalogueEntry CATALOGUE[] = {
    {"PROJECT_NOT_FOUND", MessageUse::Message, PROJECT_NOT_FOUND},
};
CAT
  # Comments, character literals and English texts are no user-facing Portuguese text.
  cat >"$dir/src/fmod/analyze/reader.cpp" <<'SRC'
// O projeto nao foi encontrado: a comment.
/* A pasta "do projeto" nao existe. */
bool quote(char c) { return c == '"'; }  // "nao"
constexpr int LIMIT = 262'144;
const char* kind = "event folder not found";
const char* raw = R"(the "project" file)";
constexpr std::string_view ERROR = messages::PROJECT_NOT_FOUND;
SRC
  "$check" "$dir" || { echo "a clean tree was refused ($1)" >&2; exit 1; }
}
# plant <case> <file below the tree> <line the refusal must name> <text>
plant() {
  base "$1"
  local dir="$scratch/$1"
  mkdir -p "$(dirname "$dir/$2")"
  printf '%s\n' "$4" >>"$dir/$2"
  if "$check" "$dir" 2>"$dir.err"; then
    echo "$1: the planted text in $2 was not found" >&2
    exit 1
  fi
  grep -qF "$2:$3:" "$dir.err" || { echo "$1: the refusal does not name $2:$3" >&2; cat "$dir.err" >&2; exit 1; }
}
plant inline src/fmod/apply/apply.cpp 1 'return std::unexpected(path + ": o arquivo ja existe.");'
plant joined src/fmod/plan/reasons.h 3 $'// The reason.\nconstexpr std::string_view R =\n    "Criado por voce no projeto antigo e usado pelo evento " /* cut */\n    "migrado.";'
plant split src/fmod/plan/split.h 1 $'constexpr std::string_view R = "Evento aninhado do evento migrado, que o "\n    "projeto novo nao tem mais.";'
plant raw src/lib/commands/bank.cpp 1 'reply(R"({"error":"Conferencia de banks desativada."})");'
plant after-code src/fmod/analyze/reader.cpp 8 'const char* phase = "Lendo eventos";'
plant unlisted src/support/message_catalogue.h 5 'inline constexpr char NO_OPERATIONS[] = "Nenhuma operacao de migracao foi encontrada para aplicar.";'
echo "check-messages: planted texts found"

/*
 * Converts between the scope enum and its three texts, with parse_scope as a lenient layer over
 * the strict parse_scope_name.
 */
#include "fmod/plan_records/migration_scope.h"

namespace tolvaric::fmod {

std::string_view scope_name(MigrationScope scope) {
  switch (scope) {
    case MigrationScope::Changes:
      return MIGRATION_SCOPE_NAMES[0];
    case MigrationScope::AudioTable:
      return MIGRATION_SCOPE_NAMES[1];
    case MigrationScope::Aggressive:
      // Leaves the switch so that the return below also covers a value outside the enumerators.
      break;
  }
  return MIGRATION_SCOPE_NAMES[2];
}

std::optional<MigrationScope> parse_scope_name(std::string_view text) {
  if (text == "changes") return MigrationScope::Changes;
  if (text == "audio_table") return MigrationScope::AudioTable;
  if (text == "aggressive") return MigrationScope::Aggressive;
  return std::nullopt;
}

MigrationScope parse_scope(std::string_view text) {
  return parse_scope_name(text).value_or(MigrationScope::Aggressive);
}

}  // namespace tolvaric::fmod

#pragma once
// Hash maps and sets that iterate in first-insertion order; replacing a value keeps its place.

#include <tsl/ordered_map.h>
#include <tsl/ordered_set.h>

#include <string>

namespace tolvaric {

template <class Key, class Value>
using OrderedMap = tsl::ordered_map<Key, Value>;

template <class Key>
using OrderedSet = tsl::ordered_set<Key>;

}  // namespace tolvaric

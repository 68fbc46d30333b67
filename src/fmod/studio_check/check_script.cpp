#include "fmod/studio_check/check_script.h"

#include "support/json.h"

namespace tolvaric::fmod {

namespace {

// Every step that talks to FMOD Studio is guarded, so one failing call is reported and the check
// goes on. The type tests, reading a sound's audio file and the final print are deliberately not
// guarded: if those fail, nothing the script could print would be trustworthy.
constexpr std::string_view SCRIPT = R"js(var ids = __IDS__;
var LIMIT = 50;
var result = {
  opened: true,
  eventCount: -1,
  checked: 0,
  notFound: [],
  sounds: 0,
  noAudio: [],
  assetsChecked: 0,
  missingAsset: [],
  errors: []
};
var totals = { notFound: 0, noAudio: 0, missingAsset: 0 };

function remember(list, value) {
  if (list.length < LIMIT) {
    list.push(value);
  }
}

function guard(step, body) {
  try {
    body();
  } catch (e) {
    remember(result.errors, step + ": " + String(e));
  }
}

guard("count", function () {
  result.eventCount = studio.project.model.Event.findInstances().length;
});

var projectFolder = "";
guard("filePath", function () {
  var path = String(studio.project.filePath);
  var cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  projectFolder = cut >= 0 ? path.substring(0, cut) : "";
});

function addModules(modules, list, seen) {
  if (!modules) {
    return;
  }
  for (var i = 0; i < modules.length; i++) {
    var module = modules[i];
    if (!module || seen["#" + module.id] === true) {
      continue;
    }
    seen["#" + module.id] = true;
    list.push(module);
    guard("multi", function () {
      if (module.isOfType("MultiSound")) {
        addModules(module.sounds, list, seen);
      }
    });
  }
}

function gatherModules(event) {
  var list = [];
  var seen = {};
  guard("timeline", function () {
    var timeline = event.timeline;
    if (timeline) {
      addModules(timeline.modules, list, seen);
    }
  });
  guard("master", function () {
    var master = event.masterTrack;
    if (master) {
      addModules(master.modules, list, seen);
    }
  });
  guard("tracks", function () {
    var tracks = event.groupTracks || [];
    for (var t = 0; t < tracks.length; t++) {
      if (tracks[t]) {
        addModules(tracks[t].modules, list, seen);
      }
    }
  });
  return list;
}

function checkAsset(audioFile) {
  var assetPath = audioFile.assetPath;
  var text = assetPath === undefined || assetPath === null ? "" : String(assetPath);
  if (projectFolder === "" || text === "") {
    return;
  }
  result.assetsChecked += 1;
  if (!studio.system.getFile(projectFolder + "/Assets/" + text).exists()) {
    totals.missingAsset += 1;
    remember(result.missingAsset, text);
  }
}

function checkEvent(id) {
  var found = null;
  guard("lookup", function () {
    found = studio.project.lookup(id);
  });
  if (!found || typeof found.isOfType !== "function" || !found.isOfType("Event")) {
    totals.notFound += 1;
    remember(result.notFound, id);
    return;
  }
  result.checked += 1;
  var modules = gatherModules(found);
  for (var m = 0; m < modules.length; m++) {
    var module = modules[m];
    if (!module.isOfType("SingleSound")) {
      continue;
    }
    result.sounds += 1;
    var audioFile = module.audioFile;
    if (!audioFile) {
      totals.noAudio += 1;
      remember(result.noAudio, id);
      continue;
    }
    guard("asset", function () {
      checkAsset(audioFile);
    });
  }
}

for (var n = 0; n < ids.length; n++) {
  checkEvent(ids[n]);
}

result.counts = {
  notFound: totals.notFound,
  noAudio: totals.noAudio,
  missingAsset: totals.missingAsset
};
console.log("__MARKER__" + JSON.stringify(result));
)js";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

}  // namespace

std::string_view check_script_template() {
  return SCRIPT;
}

std::string check_ids_literal(const std::vector<std::string>& event_ids) {
  // Invalid UTF-8 in an id becomes U+FFFD: that id then simply does not resolve, where dropping
  // the whole list would report a check of nothing as a clean result.
  std::string literal = to_compact_json(Json(event_ids));
  replace_all(literal, "\xE2\x80\xA8", "\\u2028");
  replace_all(literal, "\xE2\x80\xA9", "\\u2029");
  return literal;
}

std::string render_check_script(const std::vector<std::string>& event_ids) {
  // One pass over the template: text that was inserted is never searched for placeholders again,
  // so an id that happens to contain "__MARKER__" stays as it is.
  std::string ids = check_ids_literal(event_ids);
  std::string_view rest = SCRIPT;
  std::string out;
  out.reserve(rest.size() + ids.size());
  for (;;) {
    std::size_t at_ids = rest.find(CHECK_IDS_PLACEHOLDER);
    std::size_t at_marker = rest.find(CHECK_MARKER_PLACEHOLDER);
    std::size_t at = std::min(at_ids, at_marker);
    if (at == std::string_view::npos) break;
    out.append(rest.substr(0, at));
    if (at == at_ids) {
      out.append(ids);
      rest.remove_prefix(at + CHECK_IDS_PLACEHOLDER.size());
    } else {
      out.append(CHECK_MARKER);
      rest.remove_prefix(at + CHECK_MARKER_PLACEHOLDER.size());
    }
  }
  out.append(rest);
  return out;
}

}  // namespace tolvaric::fmod

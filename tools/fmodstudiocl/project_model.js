'use strict';
// A simulated FMOD Studio scripting interface over a project folder's metadata XML: enough of
// `studio.project` and `studio.system` for the engine's check script, behaving like FMOD Studio's
// own objects (ids in braces, type tests that follow the class hierarchy, single relationships as
// an object or null, list relationships as arrays).

const fs = require('fs');
const path = require('path');

// Parent classes, so that isOfType answers for base types as FMOD Studio does.
const PARENT_CLASS = {
  SingleSound: 'Sound',
  MultiSound: 'Sound',
  EventSound: 'Sound',
  ProgrammerSound: 'Sound',
  SilenceSound: 'Sound',
  CommandSound: 'Sound',
  SoundScatterer: 'Sound',
  Sound: 'ManagedObject',
  MasterTrack: 'Track',
  GroupTrack: 'Track',
  ReturnTrack: 'Track',
  MarkerTrack: 'Track',
  Track: 'ManagedObject',
  MixerGroup: 'MixerBus',
  MixerReturn: 'MixerBus',
  MixerMaster: 'MixerBus',
  MixerBus: 'ManagedObject',
};

// Relationships that are always lists, whatever number of destinations the XML holds.
const LIST_RELATIONSHIPS = new Set([
  'groupTracks', 'returnTracks', 'markerTracks', 'modules', 'sounds', 'banks', 'parameters',
  'effects', 'items', 'tags', 'automators', 'automationCurves', 'points', 'markers',
  'triggerConditions', 'modulators', 'plugins', 'snapshots', 'profilerSessions',
]);

// Relationships every object of a class has, present even when the XML does not write them.
const CLASS_RELATIONSHIPS = {
  Event: ['timeline', 'masterTrack', 'groupTracks', 'returnTracks', 'markerTracks', 'banks',
    'parameters'],
  Timeline: ['modules'],
  MasterTrack: ['modules'],
  GroupTrack: ['modules'],
  ReturnTrack: ['modules'],
  ActionSheet: ['modules'],
  ParameterSheet: ['modules'],
  MultiSound: ['sounds'],
  SoundScatterer: ['sounds'],
  SingleSound: ['audioFile'],
};

const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

function decodeXmlText(text) {
  return text.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|[a-z]+);/g, (whole, name) => {
    if (name[0] === '#') {
      const code = name[1] === 'x' ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
      return String.fromCodePoint(code);
    }
    return Object.prototype.hasOwnProperty.call(ENTITIES, name) ? ENTITIES[name] : whole;
  });
}

function attributes(text) {
  const out = {};
  const re = /([A-Za-z_:][\w:.-]*)\s*=\s*"([^"]*)"/g;
  let m;
  while ((m = re.exec(text)) !== null) out[m[1]] = decodeXmlText(m[2]);
  return out;
}

// The objects of one metadata file: class, id, properties (text) and relationships (ids).
function parseObjects(xml) {
  const objects = [];
  const openRe = /<object\b([^>]*?)(\/?)>/g;
  let m;
  while ((m = openRe.exec(xml)) !== null) {
    const attrs = attributes(m[1]);
    let body = '';
    if (m[2] !== '/') {
      const end = xml.indexOf('</object>', openRe.lastIndex);
      if (end < 0) throw new Error('unterminated object ' + attrs.id);
      body = xml.slice(openRe.lastIndex, end);
      openRe.lastIndex = end + '</object>'.length;
    }
    const properties = {};
    const propRe = /<property\b([^>]*?)(?:\/>|>([\s\S]*?)<\/property>)/g;
    let p;
    while ((p = propRe.exec(body)) !== null) {
      const name = attributes(p[1]).name;
      const value = /<value>([\s\S]*?)<\/value>/.exec(p[2] || '');
      properties[name] = value ? decodeXmlText(value[1]) : '';
    }
    const relationships = {};
    const relRe = /<relationship\b([^>]*?)(?:\/>|>([\s\S]*?)<\/relationship>)/g;
    let r;
    while ((r = relRe.exec(body)) !== null) {
      const name = attributes(r[1]).name;
      const ids = [];
      const destRe = /<destination>([\s\S]*?)<\/destination>/g;
      let d;
      while ((d = destRe.exec(r[2] || '')) !== null) ids.push(decodeXmlText(d[1]).trim());
      relationships[name] = ids;
    }
    objects.push({ className: attrs['class'], id: attrs.id, properties, relationships });
  }
  return objects;
}

function metadataFiles(folder) {
  const files = [];
  const walk = (dir) => {
    const entries = fs.readdirSync(dir, { withFileTypes: true });
    entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    for (const entry of entries) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile() && entry.name.toLowerCase().endsWith('.xml')) files.push(full);
    }
  };
  walk(folder);
  return files;
}

function isOfClass(className, wanted) {
  for (let c = className; c; c = PARENT_CLASS[c]) {
    if (c === wanted) return true;
  }
  return wanted === 'ManagedObject';
}

// options.failOn: the name of one call or property that throws when used; options.filePath: the
// text studio.project.filePath reports instead of the project file's absolute path (both for tests).
function loadProject(projectFile, options) {
  const failOn = (options && options.failOn) || '';
  const fail = (member) => {
    if (member === failOn) throw new Error('simulated failure in ' + member);
  };
  const projectFolder = path.dirname(projectFile);
  const metadata = path.join(projectFolder, 'Metadata');
  if (!fs.existsSync(metadata) || !fs.statSync(metadata).isDirectory()) {
    throw new Error('no Metadata folder in ' + projectFolder);
  }
  const raw = new Map();
  for (const file of metadataFiles(metadata)) {
    for (const object of parseObjects(fs.readFileSync(file, 'utf8'))) {
      if (object.id) raw.set(object.id.toLowerCase(), object);
    }
  }

  const wrappers = new Map();
  const wrap = (key) => {
    if (wrappers.has(key)) return wrappers.get(key);
    const object = raw.get(key);
    if (!object) return null;
    const managed = {};
    wrappers.set(key, managed);
    Object.defineProperty(managed, 'id', { value: object.id, enumerable: true });
    Object.defineProperty(managed, 'entity', { value: object.className, enumerable: true });
    Object.defineProperty(managed, 'isOfType', {
      value: function isOfType(name) {
        fail('isOfType');
        return isOfClass(object.className, String(name));
      },
    });
    for (const name of Object.keys(object.properties)) {
      Object.defineProperty(managed, name, {
        enumerable: true,
        get() {
          fail(name);
          return object.properties[name];
        },
      });
    }
    const relationshipNames = new Set(Object.keys(object.relationships));
    for (const name of CLASS_RELATIONSHIPS[object.className] || []) relationshipNames.add(name);
    for (const name of relationshipNames) {
      Object.defineProperty(managed, name, {
        enumerable: true,
        get() {
          fail(name);
          const ids = object.relationships[name] || [];
          const targets = ids.map((id) => wrap(id.toLowerCase())).filter((t) => t !== null);
          if (LIST_RELATIONSHIPS.has(name) || ids.length > 1) return targets;
          return targets.length > 0 ? targets[0] : null;
        },
      });
    }
    return managed;
  };

  // Entities exist in the model whether or not the project holds an instance of them.
  const classNames = new Set(['ManagedObject', 'Event', 'AudioFile', 'Bank', 'EventFolder',
    ...Object.keys(PARENT_CLASS), ...Object.keys(CLASS_RELATIONSHIPS)]);
  for (const object of raw.values()) {
    for (let c = object.className; c; c = PARENT_CLASS[c]) classNames.add(c);
  }
  const model = {};
  for (const name of classNames) {
    model[name] = {
      findInstances() {
        fail('findInstances');
        const found = [];
        for (const [key, object] of raw) {
          if (isOfClass(object.className, name)) found.push(wrap(key));
        }
        return found;
      },
    };
  }

  const reportedFilePath = options && typeof options.filePath === 'string'
    ? options.filePath : path.resolve(projectFile);
  const project = {
    model,
    lookup(idOrPath) {
      fail('lookup');
      const key = String(idOrPath).toLowerCase();
      if (!/^\{[0-9a-f-]+\}$/.test(key)) return undefined;
      const found = wrap(key);
      return found === null ? undefined : found;
    },
  };
  Object.defineProperty(project, 'filePath', {
    enumerable: true,
    get() {
      fail('filePath');
      return reportedFilePath;
    },
  });

  const system = {
    getFile(filePath) {
      fail('getFile');
      const native = String(filePath).replace(/\\/g, '/');
      return {
        exists() {
          fail('exists');
          return fs.existsSync(native);
        },
      };
    },
  };
  return { project, system };
}

module.exports = { loadProject, parseObjects };

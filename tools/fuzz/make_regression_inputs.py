#!/usr/bin/env python3
"""Writes the hostile inputs that once hurt the readers into tests/fuzz/<harness>/ as regression
cases, next to a few small seeds of each input kind. Run it again after changing it; the fuzzers
add the crashes they find to the same folders (see tools/fuzz/run)."""

import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "tests", "fuzz")


def write(harness, name, data):
    folder = os.path.join(OUT, harness)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def event_file(tracks, indent="\t"):
    """An event file whose Event lists the tracks; each track's automator follows it."""
    i1, i2, i3 = indent, indent * 2, indent * 3
    out = ['<?xml version="1.0" encoding="UTF-8"?>\n<objects serializationModel="Studio.02.02.00">\n']
    out.append(f'{i1}<object class="Event" id="{{e}}">\n')
    out.append(f'{i2}<property name="name">\n{i3}<value>shot</value>\n{i2}</property>\n')
    out.append(f'{i2}<relationship name="automationTracks">\n')
    out.extend(f"{i3}<destination>{track}</destination>\n" for track, _ in tracks)
    out.append(f"{i2}</relationship>\n")
    out.append(f'{i2}<relationship name="mixerInput">\n{i3}<destination>{{mi}}</destination>\n{i2}</relationship>\n')
    out.append(f"{i1}</object>\n")
    out.append(f'{i1}<object class="MixerInput" id="{{mi}}">\n{i2}<relationship name="output">\n'
               f"{i3}<destination>{{bus}}</destination>\n{i2}</relationship>\n{i1}</object>\n")
    for track, automator in tracks:
        out.append(f'{i1}<object class="AutomationTrack" id="{track}">\n{i2}<relationship name="automator">\n'
                   f"{i3}<destination>{automator}</destination>\n{i2}</relationship>\n{i1}</object>\n")
    out.append("</objects>\n")
    return "".join(out)


def transplant_input(donor, target="", name="shot", folder="{f}", bank="{b}", left_out="{cut}", flags="\0"):
    return "\0".join([donor, target, name, folder, bank, left_out, flags])


def main():
    # An automation track id of 700,000 characters, left out: no pattern may be built from it.
    huge = "{" + "7" * 700_000 + "}"
    write("transplant", "regression-huge-track-id", transplant_input(event_file([(huge, "{cut}"), ("{k}", "{keep}")])))
    # 8,000 tracks, every other one left out: cut in one pass.
    tracks = [(f"{{t{i}}}", "{cut}" if i % 2 else "{keep}") for i in range(8_000)]
    write("transplant", "regression-many-tracks", transplant_input(event_file(tracks)))
    # Seeds: a plain transplant, a space-indented one, one onto itself.
    small = event_file([("{t1}", "{cut}"), ("{t2}", "{keep}")])
    write("transplant", "seed-small", transplant_input(small, small))
    write("transplant", "seed-spaces", transplant_input(event_file([("{t1}", "{keep}")], "    "), ""))
    write("transplant", "seed-crlf", transplant_input(small.replace("\n", "\r\n"), "", flags="\1"))

    # Destinations that never close, then one that does.
    lines = "".join(f"\t<destination>{{open-{i}}}\n" for i in range(40_000))
    write("metadata_objects", "regression-open-destinations",
          '<objects><object class="A" id="{a}">\n<relationship name="banks">\n' + lines +
          "\t<destination>{last}</destination>\n</relationship>\n</object></objects>\n")
    write("metadata_objects", "seed-event", event_file([("{t1}", "{keep}")]))
    write("metadata_objects", "seed-self-closing", '<objects><object class="A" id="{1}" /><object class="B" id="{2}"/></objects>')
    write("event_file", "seed-event", event_file([("{t1}", "{keep}")]))
    write("event_file", "seed-cut", event_file([("{t1}", "{keep}")])[:300])

    # 100,000 empty objects on the report's marker line.
    write("check_report", "regression-many-objects", '{"checked":1,"x":[' + ",".join(["{}"] * 100_000) + "]}")
    write("check_report", "seed-report",
          '{"assetsChecked":2,"checked":3,"counts":{"missingAsset":0,"noAudio":1,"notFound":0},'
          '"errors":[],"eventCount":3,"missingAsset":[],"noAudio":["event:/a"],"notFound":[],'
          '"seconds":1,"sounds":4,"version":"2.02.20"}')
    write("check_report", "seed-repeated-key", '{"checked":1,"checked":2}')

    write("event_selection", "seed-object",
          '{"mode":"event_folders","eventPathPrefixes":["Weapons/","weapons"],"leaveOut":["audio"],'
          '"excludedEventPaths":["A/b"],"replacePaths":["Metadata\\\\Event\\\\{x}.xml"]}')
    write("event_selection", "seed-array", '[["{b}"],null,null,"banks",null,null,null]')
    write("event_selection", "seed-null", "null")

    write("manifest", "seed-manifest",
          '{"schemaVersion":1,"copiedFiles":[{"destinationRelativePath":"Metadata/Event/{a}.xml"},'
          '{"destinationRelativePath":"metadata/event/{B}.XML"},{"destinationRelativePath":"Assets/x.wav"}]}')
    write("manifest", "seed-not-json", "not json")
    # Undo records of the scratch project of the undo_restore harness ("@PROJECT@", "@HASH:<file>@"
    # and "@SIZE:<file>@" stand for its folder and its files' contents).
    def undo_record(overwrites, creates, project="@PROJECT@", folders=("Assets/new",)):
        def entries(names):
            out = []
            for name, written in names:
                contents = ",".join('{"size":@SIZE:%s@,"hash":"@HASH:%s@"}' % (w, w) for w in written)
                out.append('{"path":"%s","written":[%s]}' % (name, contents))
            return "[" + ",".join(out) + "]"
        return ('{"schemaVersion":2,"state":"writing","projectPath":"%s","overwrites":%s,'
                '"creates":%s,"folders":[%s]}' % (project, entries(overwrites), entries(creates),
                                                  ",".join('"%s"' % f for f in folders)))
    a = "Metadata/Event/{a}.xml"
    created = "Assets/new/created.wav"
    write("undo_restore", "seed-fits",
          undo_record([(a, [a]), ("Metadata/Event/{b}.xml", [])],
                      [(created, [created]), ("kwelb-fmod-migration-manifest-x.json", [])]))
    write("undo_restore", "seed-changed-since", undo_record([(a, ["Readme.md"])], [(created, [created])]))
    write("undo_restore", "seed-other-folder",
          undo_record([(a, [a])], [(created, [created])], project="/somewhere/else"))
    write("undo_restore", "seed-project-file", undo_record([], [("p.fspro", ["p.fspro"])]))
    write("undo_restore", "seed-readme-overwritten", undo_record([("Readme.md", ["Readme.md"])], []))
    write("undo_restore", "seed-inside-backups",
          undo_record([], [("kwelb-fmod-migration-backups/2025-03-07T14-05-09-123Z/Readme.md",
                            ["kwelb-fmod-migration-backups/2025-03-07T14-05-09-123Z/Readme.md"])]))
    write("undo_restore", "seed-outside", undo_record([], [("../outside.txt", [])]))
    write("undo_restore", "seed-twice", undo_record([(a, [a])], [("Metadata/Event//{a}.xml", [a])]))
    write("undo_restore", "seed-earlier-form",
          '{"state":"writing","overwrites":["Metadata/Event/{a}.xml"],"creates":["Assets/mine.wav"],'
          '"folders":[]}')
    write("undo_restore", "seed-finished", '{"schemaVersion":2,"state":"finished","projectPath":"@PROJECT@",'
          '"overwrites":[],"creates":[],"folders":[]}')
    write("undo_restore", "seed-not-json", '{"state":"wri')
    return 0


if __name__ == "__main__":
    sys.exit(main())

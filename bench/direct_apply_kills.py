#!/usr/bin/env python3
"""Kills a direct apply of a generated game-scale pair at points spread over its file writes,
edits (as the user would, working on in FMOD Studio) one file the cut-off apply had rewritten,
and runs the direct apply again. Reports, per kill and in total: whether the edit survived (at its
place, or in a backup of the rerun when the rerun went on) and how many files of the project as
the user left it were lost (neither at their place afterwards nor in any backup). Files lost must
be 0. Not a test: it takes minutes.

    bench/direct_apply_kills.py BUILD_DIR [--kills 24] [--scale 1] [--work FOLDER] [--keep]
"""

import argparse
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BACKUPS = "kwelb-fmod-migration-backups"
MANIFEST = "kwelb-fmod-migration-manifest-"
CHANGED_MESSAGE = "Uma aplicacao direta anterior foi interrompida e estes arquivos mudaram depois dela: "


def snapshot(root):
    """Relative path -> sha256 of every regular file outside the backups folder."""
    files = {}
    for folder, dirs, names in os.walk(root):
        rel_folder = os.path.relpath(folder, root)
        if rel_folder == BACKUPS or rel_folder.startswith(BACKUPS + os.sep):
            dirs[:] = []
            continue
        for name in names:
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                files[os.path.normpath(os.path.join(rel_folder, name))] = hashlib.sha256(f.read()).hexdigest()
    return files


def backed_up(root, relative):
    """The sha256 of every backup of the relative path, in every backup folder of the project."""
    hashes = set()
    top = os.path.join(root, BACKUPS)
    if not os.path.isdir(top):
        return hashes
    for stamp in os.listdir(top):
        path = os.path.join(top, stamp, relative)
        if os.path.isfile(path) and not os.path.islink(path):
            with open(path, "rb") as f:
                hashes.add(hashlib.sha256(f.read()).hexdigest())
    return hashes


def make_pair(build, work, scale):
    gen = os.path.join(build, "tools", "tolvaric-fixturegen")
    subprocess.run([gen, "scale", os.path.join(work, "target"), "--scale", str(scale), "--seed", "7"],
                   check=True, stdout=subprocess.DEVNULL)
    shutil.copytree(os.path.join(work, "target"), os.path.join(work, "donor"), symlinks=True)
    # The mod: every third event with another output format, so the apply rewrites a third of them.
    events = os.path.join(work, "donor", "Metadata", "Event")
    before = '<property name="outputFormat">\n\t\t\t<value>1</value>'
    after = '<property name="outputFormat">\n\t\t\t<value>2</value>'
    for i, name in enumerate(sorted(os.listdir(events))):
        if i % 3:
            continue
        path = os.path.join(events, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(before, after, 1))


def direct_apply(engine, target, donor, kill_at=None):
    """Runs the apply; with kill_at, SIGKILLs it at the first "apply-files" record at or past it.
    Returns (killed, exit status, stdout, the last progress record seen, the other lines of
    standard error)."""
    process = subprocess.Popen([engine, "apply", target, donor, "--mode", "direct", "--scope", "aggressive"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    last = None
    killed = False
    notes = []
    for line in process.stderr:
        try:
            record = json.loads(line)
        except ValueError:
            notes.append(line)
            continue
        last = record
        if kill_at is not None and record.get("stageKey") == "apply-files" and record.get("current", 0) >= kill_at:
            process.send_signal(signal.SIGKILL)
            killed = True
            break
    out = process.stdout.read()
    notes.extend(process.stderr)
    process.wait()
    return killed, process.returncode, out, last, "".join(notes)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--kills", type=int, default=24)
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--work")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    engine = os.path.join(args.build, "tools", "tolvaric-engine")
    work = args.work or tempfile.mkdtemp(prefix="direct-apply-kills-")
    os.makedirs(work, exist_ok=True)
    make_pair(args.build, work, args.scale)
    target = os.path.join(work, "target")
    donor = os.path.join(work, "donor")
    original = snapshot(target)

    reference = os.path.join(work, "reference")
    shutil.copytree(target, reference, symlinks=True)
    start = time.monotonic()
    _, status, out, _, _ = direct_apply(engine, reference, donor)
    if status != 0:
        sys.exit("the uninterrupted apply failed: " + out[:400])
    operations = json.loads(out)["planSummary"]["operations"]
    print(f"pair: {len(original)} files, {operations} operations; one whole direct apply "
          f"{time.monotonic() - start:.1f} s")

    total_survived = 0
    total_lost = 0
    kills = 0
    for k in range(args.kills):
        kill_at = max(1, round((k + 0.5) * operations / args.kills))
        run = os.path.join(work, f"kill-{k:02d}")
        shutil.copytree(target, run, symlinks=True)
        killed, _, _, last, _ = direct_apply(engine, run, donor, kill_at)
        if not killed:
            print(f"kill {k:2d} at {kill_at}: the apply ended first ({last})")
            shutil.rmtree(run)
            continue
        kills += 1
        now = snapshot(run)
        rewritten = sorted(p for p, h in now.items()
                           if p in original and original[p] != h and ".kwelb-tmp-" not in p)
        if not rewritten:
            print(f"kill {k:2d} at {kill_at}: nothing rewritten yet")
            shutil.rmtree(run)
            continue
        edited = rewritten[k % len(rewritten)]
        with open(os.path.join(run, edited), "ab") as f:
            f.write(f"<!-- the user's edit after kill {k} -->\n".encode())
        as_left = snapshot(run)

        _, status, _, _, notes = direct_apply(engine, run, donor)
        after = snapshot(run)
        lost = [p for p, h in as_left.items() if after.get(p) != h and h not in backed_up(run, p)]
        survived = after.get(edited) == as_left[edited] or as_left[edited] in backed_up(run, edited)
        stopped = status != 0 and CHANGED_MESSAGE in notes and edited in notes
        outcome = "rerun went on" if status == 0 else "rerun stopped"
        total_survived += survived
        total_lost += len(lost)
        print(f"kill {k:2d} at {kill_at:4d}/{operations} ({len(rewritten)} rewritten): edited {edited}; "
              f"{outcome}{' naming it' if stopped else ''}; edit survived: {survived}; files lost: {len(lost)}")
        shutil.rmtree(run)

    print(f"kills: {kills}; edits that survived: {total_survived}; files lost: {total_lost}")
    if not args.keep and not args.work:
        shutil.rmtree(work)
    return 0 if total_lost == 0 and total_survived == kills else 1


if __name__ == "__main__":
    sys.exit(main())

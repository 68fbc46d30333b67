import { MANUAL_TITLES } from "../../title";
import { image, list, text, type ManualRecord } from "./types";

export const MANUAL_EN: ManualRecord = {
  title: MANUAL_TITLES.en,
  close: "Close the manual",
  enlarge: "Click to enlarge",
  legal: "Terms and privacy",
  discordCopy: "Copy the Discord name",
  discordCopied: "Copied",
  sections: [
    {
      id: "about",
      title: "What the Tolvaric does",
      blocks: [
        text(
          "When the publisher updates the game, the official FMOD Studio project changes with it: events are added, moved and rebuilt, and banks change. A sound mod built on the old project no longer lines up, and redoing every edit by hand in the new project takes days.",
        ),
        text(
          "The Tolvaric Engine compares your old mod project with the new official one and carries over only what you made or edited yourself. Everything else stays exactly as the publisher shipped it in the new project.",
        ),
        text(
          "By default the result goes into a fresh copy of the new project, so neither of your projects is touched. The {{simple}} mode does it all in one step; the {{advanced}} mode lets you choose what comes and review the plan before anything is written.",
        ),
        image("overview", "Both projects loaded and simple mode, ready to migrate."),
      ],
    },
    {
      id: "before",
      title: "Before you start",
      blocks: [
        list(
          "The latest official project: download the publisher's public repository fmod_studio_warthunder_for_modders and extract it to a folder of its own.",
          "Your old mod project, the one you built on an earlier version of the official project.",
          "Free disk space for a whole copy of the new project, since the result is written as a new copy by default.",
          "Optional: FMOD Studio in the version that the new project's Readme asks for, to check the result at the end.",
        ),
        text(
          "Close both projects in FMOD Studio before you start: FMOD Studio writes to its project files while they are open.",
        ),
      ],
    },
    {
      id: "projects",
      title: "Pick the projects",
      blocks: [
        text(
          "Under {{target}} choose the folder of the new official project, and under {{donor}} the folder of your mod. A project folder is the one that holds the .fspro file and the Metadata folder. Type the path or press {{select}}.",
        ),
        text("Then press {{load}}. The Tolvaric reads both projects; a large project can take a minute."),
        image("projects", "Both projects loaded."),
        text(
          "Under each project you then see its FMOD version, its base date and its number of events. The base date is the day your mod's project was last updated from the official one: the Tolvaric counts anything changed after that day as your own work.",
        ),
      ],
    },
    {
      id: "simple",
      title: "Simple mode",
      blocks: [
        text(
          "In the {{simple}} mode you choose where the result goes and press {{migrate}}; the Tolvaric brings only your own changes since the base date.",
        ),
        text(
          "With {{copy}} the result is a new copy of the new project inside the {{output}} you choose. With {{direct}} your changes are written into the new project itself, and every file it replaces is first backed up in the folder kwelb-fmod-migration-backups inside that project.",
        ),
        text(
          "While it migrates, the progress shows each step with its count and time. {{cancel}} stops the step and leaves your projects as they were.",
        ),
        image("progress", "The copy of the new project under way."),
        text(
          "Once direct writing has started it can no longer be cancelled, so that the project is never left half written. If you close the window during a step, the Tolvaric asks you first.",
        ),
        text(
          "Without a base date the simple mode cannot tell your changes apart and does not migrate; use the {{advanced}} mode instead.",
        ),
      ],
    },
    {
      id: "what",
      title: "What comes",
      blocks: [
        list(
          "Events you edited or created, with their audio.",
          "Audio files you added or replaced, and your lines in the AudioTables.",
          "Your own presets, parameters, buses, returns and VCAs.",
          "Your banks and folders.",
          "What your events need that the new project no longer has.",
        ),
        text(
          "Anything of the new project that you did not touch never comes from your old project by itself: if the publisher changed an event that you also edited, the new version stays and your edit is listed as left behind.",
        ),
      ],
    },
    {
      id: "result",
      title: "The result and what was left behind",
      blocks: [
        text(
          "When the migration ends, the Tolvaric checks its result: every planned file is read back and every reference is tested.",
        ),
        image("result", "A finished migration, with what was left behind."),
        text(
          "{{openOutput}} opens the migrated project, and {{manifest}} shows the manifest, the list of every file that was written or backed up.",
        ),
        list(
          "The new project has its own version of the item, which was kept.",
          "The item needs something that the new project no longer has.",
          "The item lives in a project list that the migration does not write.",
          "The new project has the event under another name or folder.",
          "A dialog line that no AudioTable of the new project reads, or that it has in another audio format.",
        ),
        text(
          "The list {{leftBehind}} names each item with one of these reasons. Redo those by hand in FMOD Studio, in the migrated project.",
        ),
        text(
          "With {{studio}} the Tolvaric opens the migrated copy in FMOD Studio in the background and checks that every event and sound loads. It takes a while: 15 to 30 minutes on a hard drive.",
        ),
      ],
    },
    {
      id: "advanced",
      title: "Advanced mode",
      blocks: [
        text(
          "The {{advanced}} mode gives you the choices behind the simple one, under {{modeTitle}} and the sections that follow.",
        ),
        text(
          "{{changes}} brings only what you made or edited since the base date; under {{kinds}} you pick which kinds of change come along.",
        ),
        text(
          "{{aggressive}} brings every event that differs between the two projects, also those you never touched. Use it with care: it can undo the publisher's fixes.",
        ),
        image("scope", "What to migrate and the kinds of change."),
        text(
          "The event scope limits the migration to {{all}}, to chosen {{folders}} or to chosen {{banks}}. Tick what you want; the search on top finds a folder or a bank by name.",
        ),
        image("events", "Event folders to tick, with the search on top."),
      ],
    },
    {
      id: "plan",
      title: "The plan and choosing item by item",
      blocks: [
        text(
          "Press {{analyze}}: the Tolvaric compares the projects and builds the {{plan}}, one line that counts the files to write, with {{details}} for every operation and every skipped item.",
        ),
        image("plan", "The plan, with what was left behind and the choice by event."),
        text(
          "Under {{leftBehind}} you can press {{replace}} to bring your own version of an item instead of the new project's.",
        ),
        text(
          "Under {{choose}} you can leave single events out. Any choice marks the plan as outdated: press {{updatePlan}} before you apply.",
        ),
      ],
    },
    {
      id: "apply",
      title: "Apply",
      blocks: [
        text(
          "With {{copy}} chosen, {{applyCopy}} writes a new copy of the new project with your changes into the {{output}}; your two projects stay as they were.",
        ),
        text(
          "With {{direct}} the changes go into the new project itself, with every replaced file backed up first. Once writing has started it cannot be cancelled.",
        ),
        image("apply", "Applying to a copy, with the output folder."),
      ],
    },
    {
      id: "problems",
      title: "Common problems",
      blocks: [
        list(
          '"{{errorFolderMissing}}": the path does not exist. Check it, or pick the folder with {{select}}.',
          '"{{errorNotAProject}}": choose the folder that holds the .fspro file, not a folder above or below it.',
          '"{{errorNothingToApply}}": your choices leave nothing to bring. Widen the scope or the kinds of change, then {{analyze}} again.',
          "The simple mode cannot tell your changes apart: the old project has no base date. Use the {{advanced}} mode with {{aggressive}}.",
          "Something is listed under {{leftBehind}}: read its reason, bring your version with {{replace}} or redo it by hand.",
          "The {{studio}} button does not show: it appears only after a migration into a copy, and only when the FMOD Studio version of the project's Readme is installed.",
        ),
      ],
    },
  ],
};
